// The token ring's shared protocol state, the ring map and the radio's mode,
// used by the station side (radio.cpp) and the master side (radio_master.cpp).
// Which thread may touch what is told in radio_state.h.
#include "radio_state.h"

#include "radio.h"
#include "rs232.h"
#include "wl_control.h"

/* ---------------------------------------------------------------- state -- */

RadioStatus curstatus = {NO_ID, {0}};
BYTE myID = 0, nextID = NO_ID, mestype = TOKEN, tosndID = 0, torecID = NO_ID, fromID = 0,
     nextsndID = 0;
int lowmode = 0;
static std::atomic<int> lowmode_seen{0};  // lowmode as other threads may read it
radio_frame rf;
int watchdogrec = 0, watchdogsnd = 0, firsttime = 0, initloop = 0;
std::atomic<int> sync_rec{0}, initdone{0};
int port_itf = 31;
const int radio_allowPCasMaster = 0;  // the PC never runs the ring

std::mutex proto_lock;
std::mutex map_lock;

int masterdog = 41;
BYTE errorID = NO_ID, lasterrID = NO_ID, last2errID = NO_ID;

std::atomic<int> r_radioDebug{0};

msgqueue syssendqueue, sendqueue, recvqueue, osrecvqueue;
static bufElem syssendbuf[5], sendbuf[8], recvbuf[3], osrecvbuf[20];

DropCounts drops;

/* ------------------------------------------------------------ the port -- */

static const RadioPort real_port = {OS_CheckInRS232,  OS_RecvRS232,    OS_CheckOutRS232,
                                    OS_SendCharRS232, OS_FlushInRS232, OS_FlushOutRS232,
                                    WL_SEND,          WL_RECV};
RadioPort radio_port = real_port;

int lowmode_now(void) { return lowmode_seen.load(); }

void radio_set_port(const RadioPort* port) { radio_port = port ? *port : real_port; }

/* ---------------------------------------------------------- ring map ---- */

void zero_status(RadioStatus* s) {
  std::lock_guard<std::mutex> g(map_lock);
  s->master = NO_ID;
  for (int i = 0; i < MAXKIB; i++) s->active[i] = 0;
}

void set_master(BYTE id) {
  std::lock_guard<std::mutex> g(map_lock);
  curstatus.master = id;
}

BYTE getnextID(int id) {
  // At most 16 steps: with no station active the search ends where it began.
  for (int step = 1; step <= MAXKIB; step++) {
    int cand = (id + step) % MAXKIB;
    if (curstatus.active[cand]) return (BYTE)cand;
  }
  return (BYTE)(id % MAXKIB);
}

void set_active_state(int id, int state) {
  if (id < 0 || id >= MAXKIB) return;
  if (id == myID && curstatus.master == myID && state == 0) return;  // a master stays in
  {
    std::lock_guard<std::mutex> g(map_lock);
    curstatus.active[id] = state ? 1 : 0;
  }
  nextID = getnextID(myID);
}

/* -------------------------------------------------------------- modes --- */

bool may_be_mine(int heard, const BYTE* head) {
  if (heard <= MSGFROMID) return true;  // too little heard to tell
  BYTE type = head[MSGTYPE], to = head[MSGTOID], from = head[MSGFROMID];
  return (type == USER || type == OS) && (to == myID || (to == BROADCAST && from != myID));
}

void skip_waiting_input(void) {
  int waiting = radio_port.check_in(port_itf);
  radio_frame f{};
  frame_receive_reset(&f);
  char c;
  for (int i = 0; i < waiting && radio_port.recv(&c, port_itf) == 0; i++) {
    // A start byte begins anew: the frame before it is judged first.
    int heard = f.lowi;
    BYTE head[MSGFROMID + 1] = {f.lowbuf[MSGTYPE], f.lowbuf[MSGTOID], f.lowbuf[MSGFROMID]};
    bool open = f.lowstart;
    int rc = frame_receive_byte(&f, (BYTE)c);
    if (rc == FRAME_STARTED && open && may_be_mine(heard, head)) drops.flushed++;
    if (rc == FRAME_COMPLETE || rc == FRAME_DROPPED) {
      if (may_be_mine(f.lowi, f.lowbuf)) drops.flushed++;
      frame_receive_reset(&f);
    }
  }
  if (f.lowstart && may_be_mine(f.lowi, f.lowbuf)) drops.flushed++;
}

void set_radio_mode(int mode) {
  if (lowmode == mode) return;
  lowmode = mode;
  lowmode_seen.store(mode);
  rf.lowi = 0;
  if (mode == 0) {
    radio_port.wl_recv(port_itf);
    // What was heard meanwhile is stale: frames sent while this station was
    // keyed are lost to it. They are read first only to be counted.
    skip_waiting_input();
    radio_port.flush_in(port_itf);
    frame_receive_reset(&rf);
  } else {
    radio_port.flush_out(port_itf);
    radio_port.wl_send(port_itf);
    rf.lowj = 0;
  }
}

/* --------------------------------------------------------------- start -- */

void radio_reset_state(int id, int itf) {
  std::lock_guard<std::mutex> g(proto_lock);
  initdone.store(0);
  port_itf = itf;
  firsttime = 1;
  queue_init(&syssendqueue, syssendbuf, 5);
  queue_init(&sendqueue, sendbuf, 8);
  queue_init(&recvqueue, recvbuf, 3);
  queue_init(&osrecvqueue, osrecvbuf, 20);
  rf.lowstart = 0;
  watchdogrec = 0;
  watchdogsnd = 0;
  zero_status(&curstatus);
  masterdog = 41;
  set_radio_mode(0);
  myID = (BYTE)id;
  errorID = torecID = nextID = NO_ID;
  sync_rec.store(0);
  initloop = 0;
  drops.queue_full.store(0);
  drops.queue_held.store(0);
  drops.too_long.store(0);
  drops.cut_off.store(0);
  drops.flushed.store(0);
}
