// Ring queues with a test-and-set lock flag. A waiter polls the flag (and an
// empty queue) in one-tick sleeps; a put or get holds the flag only while it
// moves the indices and copies one element.
#include "msgqueue.h"

#include "lcd_subst.h"
#include "os_timer.h"

int msgqueue_debug = 0;

namespace {

BYTE* memcopy(BYTE* dst, const BYTE* src, int length) {
  for (int i = 0; i < length; i++) dst[i] = src[i];
  return dst;
}

}  // namespace

int queue_init(msgqueue* q, bufElem* e, int size) {
  // A queue without slots could never hold a message and would divide by
  // zero in its index arithmetic.
  if (!q || !e || size < 1) return 1;
  q->lock.store(1);  // keep the other thread out while the fields change
  q->head = 0;
  q->tail = 0;
  q->elem = e;
  q->size.store(size);
  q->free.store(size);
  q->lock.store(0);
  return 0;
}

BOOL queue_locked(msgqueue* q) { return q->lock.load() != 0; }

int queue_lock(msgqueue* q) {
  while (q->lock.exchange(1, std::memory_order_acquire) != 0) OS_Sleep(1);
  return 0;
}

int queue_unlock(msgqueue* q) {
  q->lock.store(0, std::memory_order_release);
  return 0;
}

BOOL queue_empty(msgqueue* q) { return q->free.load() == q->size.load(); }

int queue_length(msgqueue* q) { return q->size.load() - q->free.load(); }

int queue_get(BYTE* type, BYTE* id, int* length, BYTE* content, msgqueue* q) {
  while (queue_length(q) <= 0) OS_Sleep(1);
  queue_lock(q);
  int size = q->size.load();
  bufElem& e = q->elem[q->tail];
  if (e.length > MSGMAXLEN) {
    if (msgqueue_debug >= 1) LCD_Printf("ERR mes too lng\n%d\n", e.length);
    queue_unlock(q);
    return 1;
  }
  *type = e.mesType;
  *id = e.id;
  *length = e.length;
  memcopy(content, e.content, e.length);
  q->tail = (q->tail + 1) % size;
  int nfree = q->free.load() + 1;
  q->free.store(nfree);
  if (msgqueue_debug >= 2) LCD_Printf("bufget free %d\n", nfree);
  queue_unlock(q);
  return 0;
}

int queue_put(int priority, int type, int id, int bytes, BYTE* content, msgqueue* q) {
  if (bytes < 0 || bytes > MSGMAXLEN) {
    if (msgqueue_debug >= 1) LCD_Printf("ERR mes too lng\n%d\n", bytes);
    return 1;
  }
  if (!q || (bytes > 0 && !content)) return 1;
  // A queue that was never set up has no slots: it counts as full, and the
  // priority path must not reach its modulo.
  if (q->size.load() < 1) return 1;
  queue_lock(q);
  int size = q->size.load();
  if (q->free.load() == 0) {
    if (priority == 0) {
      queue_unlock(q);
      return 1;
    }
    q->head = (size + q->head - 1) % size;  // drop the newest
    q->free.store(q->free.load() + 1);
  }
  int slot;
  if (priority == 0) {
    slot = q->head;
  } else {
    q->tail = (size + q->tail - 1) % size;
    slot = q->tail;
  }
  bufElem& e = q->elem[slot];
  e.mesType = (BYTE)type;
  e.id = (BYTE)id;
  e.length = (BYTE)bytes;
  if (bytes > 0) memcopy(e.content, content, bytes);
  if (priority == 0) q->head = (q->head + 1) % size;
  int nfree = q->free.load() - 1;
  q->free.store(nfree);
  if (msgqueue_debug >= 2) LCD_Printf("bufput free %d\n", nfree);
  queue_unlock(q);
  return 0;
}
