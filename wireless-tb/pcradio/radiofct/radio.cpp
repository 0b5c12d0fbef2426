// Token-ring protocol, station side, and the public radio calls.
//
// One station holds the turn and sends exactly one frame; the frame's next
// field names the station that takes the following turn. The handler
// radio_interrupt runs once per 10 ms tick on the timer thread; it never
// waits for the line, and leaves a queue alone while the caller's thread
// holds its lock flag.
#include "lcd_subst.h"
#include "radio.h"
#include "radio_state.h"
#include "rs232.h"
#include "sysradio.h"

/* ------------------------------------------------------------ settings -- */

// Any thread may change them at any time.
static std::atomic<int> r_interface{31}, r_speed{DEFAULT_RADIO_SPEED}, r_id{PCID}, r_remoteMode{0},
    r_imageTransfer{0};
static std::atomic<TimerHandle> radiotimerhandle{0};
static const int inittimelimit = 1000;  // ticks: how long a start waits for the ring

/* ------------------------------------------------------ trace and errors - */

// Letters of the frame types in trace lines.
static const char mescode[] = "TOUSWAXXXX";
static char type_letter(int type) { return type >= 0 && type <= ADDNEW ? mescode[type] : 'X'; }

// A failing write is reported once until a frame goes out whole again.
static bool port_error_reported = false;

// Ends the frame being sent after a port failure and returns to listening;
// the serial layer prints a failing status once, a failing write is printed
// here once per frame.
static void abandon_frame(const char* what) {
  if (what && !port_error_reported) {
    LCD_Printf("ERROR %s\n", what);
    port_error_reported = true;
  }
  set_radio_mode(0);
}

/* --------------------------------------------------------- queue access - */

// The handler never sleeps on a queue flag the caller's thread holds; it
// looks a few times (the caller's hold is short) and then leaves the queue
// alone for this pass.
static bool queue_free_now(msgqueue* q) {
  for (int i = 0; i < LOCK_RETRIES; i++)
    if (!queue_locked(q)) return true;
  return false;
}

/* -------------------------------------------------------- receive pass -- */

static void handle_sync(int len) {
  if (firsttime) {
    firsttime = 0;
    sync_rec.store(1);
    initloop = 1;
  }
  if (len <= MAXKIB) {
    std::lock_guard<std::mutex> g(map_lock);
    for (int i = 0; i < len; i++) curstatus.active[i] = rf.lowbuf[MSGCONT + i];
  } else if (radio_debug()) {
    LCD_PutString("ERR sync mes.\n");
  }
  set_master(fromID);
  set_active_state(fromID, 1);
}

static void handle_wildcard(void) {
  set_master(fromID);
  set_active_state(fromID, 1);
  if (!curstatus.active[myID]) {
    nextID = curstatus.master;
    queue_put(0, ADDNEW, curstatus.master, 0, nullptr, &syssendqueue);
    set_radio_mode(1);
    if (radio_debug()) LCD_PutString("Rec.WILD\n");
  }
}

static void queue_received(msgqueue* q, int len) {
  // Dropped when the length does not fit, the caller holds the queue or it is
  // full; only counted, the handler goes on with the ring.
  if (len > MSGMAXLEN)
    drops.too_long++;
  else if (!queue_free_now(q))
    drops.queue_held++;
  else if (queue_put(0, mestype, fromID, len, rf.lowbuf + MSGCONT, q) != 0)
    drops.queue_full++;
}

static void handle_frame(void) {
  watchdogsnd++;
  if (curstatus.master != myID && watchdogsnd >= 32 && curstatus.active[myID]) {
    set_active_state(myID, 0);
    if (radio_debug()) LCD_PutString("COM inactive\n");
  }
  BYTE got = frame_received_checksum(&rf), want = frame_computed_checksum(&rf);
  if (got != want) {
    if (radio_debug()) LCD_Printf("\nCHECK %x#%x\n", got, want);
    // Only what waits now belongs to the damaged frame's stretch of air; a
    // station that keeps sending must not keep this pass reading.
    skip_waiting_input();
    frame_receive_reset(&rf);
    if (radio_debug()) LCD_PutString("CONT\n");
    return;
  }
  BYTE type = rf.lowbuf[MSGTYPE], to = rf.lowbuf[MSGTOID], from = rf.lowbuf[MSGFROMID],
       next = rf.lowbuf[MSGNEXTID];
  int len = rf.lowbuf[MSGLEN];
  // Ring frames from a station outside the map's 16 entries are ignored whole.
  if ((type == SYNC || type == WILDCARD || type == ADDNEW) && from >= MAXKIB) {
    frame_receive_reset(&rf);
    return;
  }
  mestype = type;
  torecID = to;
  fromID = from;
  nextsndID = next;
  if (radio_debug()) LCD_Printf("R%c%d %d\n", type_letter(type), from, OS_GetCount());
  if (next == myID && type != WILDCARD) set_radio_mode(1);

  if (to == myID || (to == BROADCAST && from != myID)) {
    if (radio_debug() >= 2) {
      LCD_Printf("RE %d %d>%d %d", type, from, to, len);
      if (type == OS || type == USER) {
        for (int i = 0; i < len; i++) LCD_PutChar(rf.lowbuf[MSGCONT + i]);
        LCD_PutChar('\n');
      }
    }
    switch (type) {
      case TOKEN: break;
      case OS: queue_received(&osrecvqueue, len); break;
      case USER: queue_received(&recvqueue, len); break;
      case SYNC: handle_sync(len); break;
      case WILDCARD: handle_wildcard(); break;
      case ADDNEW:
        if (curstatus.master == myID) master_handle_addnew(from);
        break;
      default:
        if (radio_debug()) AU_Tone(200, 100);
        break;
    }
  }
  frame_receive_reset(&rf);
}

static void receive_pass(void) {
  watchdogrec++;
  if (radio_debug() >= 3) LCD_Printf(".LIS %d %d %d\n", watchdogrec, watchdogsnd, rf.lowi);
  if (watchdogrec >= 40 * (myID + 1) && (radio_allowPCasMaster || myID != 0)) {
    become_master();
    return;
  }
  if (curstatus.master == myID && watchdogrec >= 30) {
    recreate_token();
    return;
  }
  if (myID == nextID && mestype != WILDCARD) {
    set_radio_mode(1);
    return;
  }
  // A frame cut off by its sender's end (a lost turn, a dead station) would
  // otherwise swallow the start of the next one.
  if (rf.lowstart && watchdogrec > PARTIAL_FRAME_SILENCE) {
    if (may_be_mine(rf.lowi, rf.lowbuf)) drops.cut_off++;
    frame_receive_reset(&rf);
  }
  for (int n = 0; n < MAXREAD && radio_port.check_in(port_itf) > 0; n++) {
    watchdogrec = 0;
    char c = 0;
    if (radio_port.recv(&c, port_itf) != 0) break;
    BYTE b = (BYTE)c;
    if (radio_debug() >= 2) LCD_Printf("rec %02x '%c'\n", b, b);
    int rc = frame_receive_byte(&rf, b);
    if (rc == FRAME_STARTED && radio_debug()) LCD_Printf("R+ %d\n", OS_GetCount());
    // Announced more than the buffer holds.
    if (rc == FRAME_DROPPED && may_be_mine(rf.lowi, rf.lowbuf)) drops.too_long++;
    if (rc == FRAME_COMPLETE) {
      handle_frame();
      return;
    }
  }
}

/* ----------------------------------------------------------- send pass -- */

static void build_frame(void) {
  if (curstatus.master == myID) master_invitation_step();
  frame_begin(&rf);
  int len = 0;
  BYTE type, to;
  if (!queue_empty(&syssendqueue) && queue_get(&type, &to, &len, rf.content, &syssendqueue) == 0) {
    mestype = type;
    tosndID = to;
  } else if (queue_free_now(&sendqueue) && !queue_empty(&sendqueue) &&
             queue_get(&type, &to, &len, rf.content, &sendqueue) == 0) {
    mestype = type;
    tosndID = to;
  } else if (!initloop) {
    // Not synchronised and nothing to send: the preamble alone, without its
    // start byte, which would make listeners read the next frame's preamble
    // as a header and lose that frame.
    rf.lowi = FRAME_HEAD - 1;
    return;
  } else {
    mestype = TOKEN;
    tosndID = nextID;
    len = 0;
  }
  BYTE next = mestype == WILDCARD ? (BYTE)NO_ID : nextID;
  if (mestype == WILDCARD) masterdog = 0;
  frame_finish(&rf, mestype, tosndID, myID, next, len);
}

static void send_pass(void) {
  if (radio_debug() >= 3) LCD_Printf(".TLK %d %d\n", rf.lowi, rf.lowj);
  watchdogrec = 0;
  watchdogsnd = 0;
  if (rf.lowi == 0) build_frame();
  for (;;) {
    if (rf.lowj >= rf.lowi) break;
    int out = radio_port.check_out(port_itf);
    if (out < 0) {
      abandon_frame(nullptr);
      return;
    }
    if (out > BUFFERSIZE - 1) break;
    BYTE b = rf.lowbuf[rf.lowj];
    if (radio_debug() >= 2) LCD_Printf("snd %x '%c'\n", b, b);
    if (radio_port.send_char(b, port_itf) != 0) {
      abandon_frame("write to radio port failed");
      return;
    }
    rf.lowj++;
  }
  if (rf.lowj >= rf.lowi) {
    int out = radio_port.check_out(port_itf);
    if (out < 0) {
      abandon_frame(nullptr);
      return;
    }
    if (out == 0) {
      port_error_reported = false;
      set_radio_mode(0);
      if (radio_debug()) LCD_Printf("S%c%d %d\n", type_letter(mestype), tosndID, OS_GetCount());
    }
  }
}

void radio_interrupt(void) {
  std::lock_guard<std::mutex> g(proto_lock);
  if (lowmode == 0)
    receive_pass();
  else
    send_pass();
}

/* -------------------------------------------------------- public calls -- */

int RADIO_Init(void) {
  if (radiotimerhandle.load()) return 0;
  initdone.store(0);
  int id = r_id.load();
  if (id < 0 || id >= MAXKIB) {
    LCD_Printf("ERROR station id %d, must be 0 to 15\n", id);
    return RADIO_INIT_BAD_ID;
  }
  int itf = r_interface.load();
  int err = OS_InitRS232(r_speed.load(), 0, itf);
  if (err) {
    LCD_Printf("ERROR init rs232, error %d\n", err);
    return err;
  }
  radio_reset_state(id, itf);
  TimerHandle h = OS_AttachTimer(1, radio_interrupt);
  if (!h) {
    LCD_PutString("ERROR attach timer\n");
    return 1;
  }
  radiotimerhandle.store(h);
  int now = OS_GetCount();
  for (;;) {
    BYTE master;
    {
      std::lock_guard<std::mutex> g(map_lock);
      master = curstatus.master;
    }
    if (master == myID || sync_rec.load() || OS_GetCount() >= now + inittimelimit) break;
    OS_Sleep(1);
  }
  bool is_master;
  {
    std::lock_guard<std::mutex> g(map_lock);
    is_master = curstatus.master == myID;
  }
  if (!is_master && !sync_rec.load()) {
    OS_DetachTimer(h);
    radiotimerhandle.store(0);
    std::lock_guard<std::mutex> g(proto_lock);
    set_radio_mode(0);  // a station that was handed the turn must not stay keyed
    return RADIO_INIT_TIMEOUT;
  }
  if (is_master) first_time_master_init();
  if (radio_debug()) {
    LCD_PutString("\nRadio Init done\n");
    OS_Wait(300);
  }
  initdone.store(1);
  OS_Wait(70);
  return 0;
}

int RADIO_Term(void) {
  int result = OS_DetachTimer(radiotimerhandle.load());
  radiotimerhandle.store(0);
  {
    std::lock_guard<std::mutex> g(proto_lock);
    set_radio_mode(0);
  }
  r_remoteMode.store(0);
  return result;
}

int RADIO_Send(BYTE id, int byteCount, BYTE* buffer) {
  return queue_put(0, USER, id, byteCount, buffer, &sendqueue);
}

int RADIO_Check(void) { return queue_length(&recvqueue); }

int RADIO_Recv(BYTE* id, int* bytesReceived, BYTE* buffer) {
  BYTE type;
  while (queue_length(&recvqueue) <= 0) OS_Sleep(1);
  queue_get(&type, id, bytesReceived, buffer, &recvqueue);
  return 0;
}

int RADIO_SysSend(BYTE type, BYTE id, int byteCount, BYTE* buffer) {
  if (!radiotimerhandle.load()) return -1;
  return queue_put(0, type, id, byteCount, buffer, &sendqueue);
}

int RADIO_SysCheck(void) {
  if (!radiotimerhandle.load()) return -1;
  return queue_length(&osrecvqueue);
}

int RADIO_SysRecv(BYTE* id, int* bytesReceived, BYTE* buffer) {
  if (!radiotimerhandle.load()) return -1;
  BYTE type;
  queue_get(&type, id, bytesReceived, buffer, &osrecvqueue);
  return 0;
}

int RADIO_GetIoctl(RadioIOParameters* p) {
  if (!p) return -1;
  p->interface = r_interface.load();
  p->speed = r_speed.load();
  p->id = r_id.load();
  p->remoteOn = r_remoteMode.load();
  p->imageTransfer = r_imageTransfer.load();
  p->debug = r_radioDebug.load();
  return 0;
}

int RADIO_SetIoctl(RadioIOParameters p) {
  r_interface.store(p.interface);
  r_speed.store(p.speed);
  r_id.store(p.id);
  r_remoteMode.store(p.remoteOn);
  r_imageTransfer.store(p.imageTransfer);
  r_radioDebug.store(p.debug);
  return 0;
}

int RADIO_GetDrops(RadioDrops* d) {
  if (!d) return 1;
  d->queueFull = drops.queue_full.load();
  d->queueHeld = drops.queue_held.load();
  d->tooLong = drops.too_long.load();
  d->cutOff = drops.cut_off.load();
  d->flushed = drops.flushed.load();
  return 0;
}

int RADIO_GetStatus(RadioStatus* s) {
  if (!s) return 1;
  std::lock_guard<std::mutex> g(map_lock);
  *s = curstatus;
  return 0;
}
