// Protocol state of the token ring (radio_state.cpp), shared by the station
// side (radio.cpp) and the master side (radio_master.cpp). Inside the library
// and its tests only; callers use radio.h and sysradio.h.
//
// Threads: the handler (radio_interrupt) runs on the timer thread and owns
// this state; the main thread sets it up before the handler is attached and,
// on a master's start-up, changes it under proto_lock, which the handler
// holds for each pass. The ring map is also copied by RADIO_GetStatus under
// map_lock, which every change of the map takes.
#ifndef PCRADIO_RADIO_STATE_H
#define PCRADIO_RADIO_STATE_H

#include <atomic>
#include <mutex>

#include "frame.h"
#include "msgqueue.h"
#include "os_timer.h"
#include "radio_types.h"

enum {
  MAXREAD = 20,     // bytes read per receive pass
  BUFFERSIZE = 64,  // bytes of a frame waiting in the port's output at most
  NO_ID = 0xFF,
  // Passes without a byte after which a frame being collected is dropped:
  // within a frame bytes arrive on every pass at any supported baud rate.
  PARTIAL_FRAME_SILENCE = 3,
  // Looks at a taken queue flag before the handler leaves the queue alone.
  LOCK_RETRIES = 8
};

// Serial operations of the protocol; tests replace them with a fake port.
typedef struct {
  int (*check_in)(int itf);
  int (*recv)(char* c, int itf);
  int (*check_out)(int itf);
  int (*send_char)(int c, int itf);
  int (*flush_in)(int itf);
  int (*flush_out)(int itf);
  void (*wl_send)(int itf);
  void (*wl_recv)(int itf);
} RadioPort;

void radio_set_port(const RadioPort* port);  // null: the real serial layer
extern RadioPort radio_port;

extern std::mutex proto_lock;
extern std::mutex map_lock;

extern RadioStatus curstatus;
extern BYTE myID, nextID, mestype, tosndID, torecID, fromID, nextsndID;
extern int lowmode;
extern radio_frame rf;
extern int watchdogrec, watchdogsnd, firsttime, initloop;
extern std::atomic<int> sync_rec, initdone;
extern int masterdog;
extern BYTE errorID, lasterrID, last2errID;
extern int port_itf;  // the interface that RADIO_Init opened
extern const int radio_allowPCasMaster;

extern std::atomic<int> r_radioDebug;

extern msgqueue syssendqueue, sendqueue, recvqueue, osrecvqueue;

// Frames dropped on receipt (RadioDrops in radio.h): counted by the handler,
// read by the caller's thread, cleared by radio_reset_state.
struct DropCounts {
  std::atomic<int> queue_full{0}, queue_held{0}, too_long{0}, cut_off{0}, flushed{0};
};
extern DropCounts drops;

void radio_interrupt(void);
void set_radio_mode(int mode);
// Whether a frame dropped after `heard` decoded values (head holds them) was,
// or may have been, a message for this station: only such are counted.
bool may_be_mine(int heard, const BYTE* head);
// Reads and throws away the input waiting now, counting the frames that
// begin in it as flushed.
void skip_waiting_input(void);
BYTE getnextID(int id);
void set_active_state(int id, int state);
void zero_status(RadioStatus* s);
void set_master(BYTE id);

// Sets the protocol state as a start of the radio does (queues emptied, map
// cleared, receive mode, own id), without touching port or timer.
void radio_reset_state(int id, int itf);

// Master side.
void become_master(void);
void first_time_master_init(void);
void recreate_token(void);
int send_sync(void);
void print_active_zentors(void);
void master_invitation_step(void);
void master_handle_addnew(BYTE from);

inline int radio_debug(void) { return r_radioDebug.load(); }

#endif
