// Token-ring master side: election, ring start-up, invitations, map
// broadcast and restoring a lost turn. Never runs in station 0.
#include "lcd_subst.h"
#include "radio_state.h"

// Copies the map under map_lock before queueing, so the SYNC frame carries one consistent
// snapshot. Returns 1 when the five-slot system queue is full.
int send_sync(void) {
  BYTE map[MAXKIB];
  {
    std::lock_guard<std::mutex> g(map_lock);
    for (int i = 0; i < MAXKIB; i++) map[i] = curstatus.active[i];
  }
  return queue_put(0, SYNC, BROADCAST, MAXKIB, map, &syssendqueue);
}

// Prints one character per station: M for the master, X for an active station and a dot otherwise.
// Station 10 shows under A.
void print_active_zentors(void) {
  char line[MAXKIB + 1];
  for (int i = 0; i < MAXKIB; i++)
    line[i] = curstatus.master == i ? 'M' : curstatus.active[i] ? 'X' : '.';
  line[MAXKIB] = 0;
  LCD_PutString("\nActive Zentors:\n0123456789ABCDEF");
  LCD_PutString(line);
}

// Called from receive_pass after a long silence. Emptying rf.lowi makes the next send pass build a
// fresh frame. The map is broadcast only once start-up has finished.
void become_master(void) {
  set_master(myID);
  set_active_state(myID, 1);
  lasterrID = last2errID = NO_ID;
  watchdogrec = 0;
  set_radio_mode(1);
  rf.lowi = 0;
  if (radio_debug()) LCD_Printf("\nI am master %d\n", myID);
  if (initdone.load()) send_sync();
}

void first_time_master_init(void) {
  // Runs on the caller's thread while the handler keeps running: every change
  // of protocol state is made under proto_lock, which is free during waits.
  {
    std::lock_guard<std::mutex> g(proto_lock);
    lasterrID = last2errID = NO_ID;
    set_active_state(myID, 1);
    set_radio_mode(1);
    rf.lowi = 0;
  }
  // Sends one invitation to each of the other 15 stations, sleeping 20 ticks between puts so the
  // handler can drain the small system queue.
  for (int id = 0; id < MAXKIB; id++) {
    if (id == myID) continue;
    queue_put(0, WILDCARD, id, 0, nullptr, &syssendqueue);
    OS_Sleep(20);
  }
  std::lock_guard<std::mutex> g(proto_lock);
  initloop = 1;
  nextID = getnextID(myID);
  send_sync();
  masterdog = 0;
  if (radio_debug()) print_active_zentors();
}

void master_invitation_step(void) {
  masterdog++;
  if (!initdone.load() || !queue_empty(&syssendqueue)) return;
  bool alone = nextID == myID;
  // Invites newcomers every 40 frames; a master alone in the ring invites whenever no user message
  // is waiting.
  if ((!alone && masterdog >= 40) || (alone && (queue_empty(&sendqueue) || masterdog >= 40))) {
    masterdog = 0;
    queue_put(0, WILDCARD, BROADCAST, 0, nullptr, &syssendqueue);
  }
}

void master_handle_addnew(BYTE from) {
  if (from >= MAXKIB) return;
  if (radio_debug()) LCD_Printf("\nRec.ADD %x\n", from);
  if (!curstatus.active[from]) {
    set_active_state(from, 1);
    if (radio_debug()) LCD_Printf("add %d ", from);
    if (initloop) send_sync();
  }
  set_radio_mode(1);
}

void recreate_token(void) {
  set_radio_mode(1);
  rf.lowi = 0;
  if (mestype == WILDCARD) return;  // an unanswered invitation: nobody to blame
  // Blames the addressee of the last frame heard, or else the station the turn was passed to.
  if (torecID != NO_ID && torecID != myID)
    errorID = torecID;
  else
    errorID = nextID;
  if (errorID == myID || errorID == NO_ID || errorID >= MAXKIB || !initdone.load()) return;
  if (radio_debug()) {
    LCD_PutString("newtk ");
    LCD_Printf("LOST %d (%d %d)\n", errorID, lasterrID, last2errID);
  }
  // The same station lost three times in a row is removed from the map, and the count starts over.
  if (last2errID == lasterrID && lasterrID == errorID && curstatus.active[errorID]) {
    set_active_state(errorID, 0);
    if (radio_debug()) {
      LCD_Printf("\nDEL %d\n", errorID);
      print_active_zentors();
    }
    lasterrID = NO_ID;
    errorID = NO_ID;
  }
  last2errID = lasterrID;
  lasterrID = errorID;
  send_sync();
}
