// Fixed-size ring queues of radio messages between the caller's thread and the
// protocol handler on the timer thread. The owner supplies the element array;
// nothing is allocated.
#ifndef PCRADIO_MSGQUEUE_H
#define PCRADIO_MSGQUEUE_H

#include <atomic>

#include "radio_types.h"

typedef struct {
  BYTE mesType;  // TOKEN .. ADDNEW
  BYTE id;       // destination when sending, sender when received
  BYTE length;   // payload bytes, 0..MSGMAXLEN
  BYTE content[MSGMAXLEN];
} bufElem;

// free, size and lock are read by the other thread without the lock (as
// hints), so each is one atomic word. head and tail change only under it.
typedef struct {
  int head;               // slot of the next ordinary put
  int tail;               // slot of the oldest element
  std::atomic<int> free;  // free slots
  std::atomic<int> size;  // slots of elem
  std::atomic<int> lock;  // 0 free, 1 taken
  bufElem* elem;
} msgqueue;

extern int msgqueue_debug;

int queue_init(msgqueue* q, bufElem* e, int size);
BOOL queue_locked(msgqueue* q);
int queue_lock(msgqueue* q);
int queue_unlock(msgqueue* q);
BOOL queue_empty(msgqueue* q);
int queue_length(msgqueue* q);
int queue_get(BYTE* type, BYTE* id, int* length, BYTE* content, msgqueue* q);
int queue_put(int priority, int type, int id, int bytes, BYTE* content, msgqueue* q);

#endif
