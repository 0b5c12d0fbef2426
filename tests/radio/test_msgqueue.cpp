// Message queues: the edge cases as a table of operations, and a two-thread
// stress run with sequence numbers and checksums.
#include <gtest/gtest.h>

#include <string.h>

#include <thread>
#include <vector>

#include "msgqueue.h"

namespace {

struct Op {
  char what;     // 'P' put, 'G' get (expect), 'L' length, 'E' empty
  int priority;  // put
  int bytes;     // put: payload length; G: expected length
  int tag;       // put: payload byte value and id; G: expected id
  int result;    // expected result (put/get), length, or empty flag
};

struct Case {
  const char* name;
  int size;
  std::vector<Op> ops;
};

void run_case(const Case& c) {
  bufElem elems[32];
  memset(elems, 0xAB, sizeof elems);
  msgqueue q{};
  ASSERT_EQ(queue_init(&q, elems, c.size), 0) << c.name;
  int step = 0;
  for (const Op& op : c.ops) {
    SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(step++));
    if (op.what == 'P') {
      BYTE payload[60];
      memset(payload, op.tag, sizeof payload);
      EXPECT_EQ(queue_put(op.priority, OS, op.tag, op.bytes, payload, &q), op.result);
    } else if (op.what == 'G') {
      BYTE type = 99, id = 99, out[MSGMAXLEN];
      int len = -1;
      memset(out, 0, sizeof out);
      ASSERT_EQ(queue_get(&type, &id, &len, out, &q), op.result);
      EXPECT_EQ(type, OS);
      EXPECT_EQ(id, op.tag);
      EXPECT_EQ(len, op.bytes);
      for (int i = 0; i < len; i++) ASSERT_EQ(out[i], op.tag);
    } else if (op.what == 'L') {
      EXPECT_EQ(queue_length(&q), op.result);
    } else if (op.what == 'E') {
      EXPECT_EQ(queue_empty(&q), op.result);
    }
  }
}

TEST(MsgQueue, EdgeCases) {
  const Case cases[] = {
      {"eight slots take eight, refuse the ninth, take one after a get",
       8,
       {{'P', 0, 1, 1, 0}, {'P', 0, 1, 2, 0}, {'P', 0, 1, 3, 0}, {'P', 0, 1, 4, 0},
        {'P', 0, 1, 5, 0}, {'P', 0, 1, 6, 0}, {'P', 0, 1, 7, 0}, {'P', 0, 1, 8, 0},
        {'L', 0, 0, 0, 8}, {'E', 0, 0, 0, 0}, {'P', 0, 1, 9, 1}, {'G', 0, 1, 1, 0},
        {'P', 0, 1, 9, 0}, {'G', 0, 1, 2, 0}, {'G', 0, 1, 3, 0}, {'G', 0, 1, 4, 0},
        {'G', 0, 1, 5, 0}, {'G', 0, 1, 6, 0}, {'G', 0, 1, 7, 0}, {'G', 0, 1, 8, 0},
        {'G', 0, 1, 9, 0}, {'L', 0, 0, 0, 0}, {'E', 0, 0, 0, 1}}},
      {"lengths: 50 taken, 51 and -1 refused",
       4,
       {{'P', 0, 50, 7, 0},
        {'P', 0, 51, 7, 1},
        {'P', 0, -1, 7, 1},
        {'L', 0, 0, 0, 1},
        {'G', 0, 50, 7, 0}}},
      {"priority put with room is taken first",
       5,
       {{'P', 0, 2, 1, 0},
        {'P', 0, 2, 2, 0},
        {'P', 1, 3, 3, 0},
        {'G', 0, 3, 3, 0},
        {'G', 0, 2, 1, 0},
        {'G', 0, 2, 2, 0}}},
      {"priority put into a full queue drops the newest",
       3,
       {{'P', 0, 1, 1, 0},
        {'P', 0, 1, 2, 0},
        {'P', 0, 1, 3, 0},
        {'P', 1, 4, 4, 0},
        {'L', 0, 0, 0, 3},
        {'G', 0, 4, 4, 0},
        {'G', 0, 1, 1, 0},
        {'G', 0, 1, 2, 0},
        {'L', 0, 0, 0, 0}}},
      {"one slot wraps round",
       1,
       {{'P', 0, 5, 1, 0},
        {'P', 0, 5, 2, 1},
        {'G', 0, 5, 1, 0},
        {'P', 0, 6, 3, 0},
        {'G', 0, 6, 3, 0},
        {'P', 1, 1, 4, 0},
        {'P', 1, 2, 5, 0},
        {'G', 0, 2, 5, 0}}},
  };
  for (const Case& c : cases) run_case(c);
}

TEST(MsgQueue, NullsZeroSizeAndNeverInitialised) {
  bufElem elems[4];
  msgqueue q{};
  EXPECT_EQ(queue_init(nullptr, elems, 4), 1);
  EXPECT_EQ(queue_init(&q, nullptr, 4), 1);
  EXPECT_EQ(queue_init(&q, elems, 0), 1) << "a queue without slots is refused";
  // Never initialised: reads as empty and refuses puts of either priority
  // without dividing by its zero size.
  EXPECT_EQ(queue_length(&q), 0);
  EXPECT_EQ(queue_put(0, OS, 1, 0, nullptr, &q), 1);
  EXPECT_EQ(queue_put(1, OS, 1, 0, nullptr, &q), 1);

  ASSERT_EQ(queue_init(&q, elems, 4), 0);
  EXPECT_EQ(queue_put(0, OS, 1, 3, nullptr, &q), 1) << "payload missing";
  EXPECT_EQ(queue_put(0, OS, 1, 0, nullptr, &q), 0) << "empty payload needs none";
  EXPECT_EQ(queue_put(0, OS, 1, 0, nullptr, nullptr), 1);
  BYTE t, id, out[MSGMAXLEN];
  int len = -1;
  EXPECT_EQ(queue_get(&t, &id, &len, out, &q), 0);
  EXPECT_EQ(len, 0);
  // type and id are stored as their low bytes.
  BYTE one = 1;
  EXPECT_EQ(queue_put(0, 0x105, 0x1FF, 1, &one, &q), 0);
  EXPECT_EQ(queue_get(&t, &id, &len, out, &q), 0);
  EXPECT_EQ(t, 5);
  EXPECT_EQ(id, 0xFF);
}

TEST(MsgQueue, OverlongElementIsLeftInPlace) {
  bufElem elems[2];
  msgqueue q{};
  ASSERT_EQ(queue_init(&q, elems, 2), 0);
  BYTE p[MSGMAXLEN] = {0};
  ASSERT_EQ(queue_put(0, USER, 3, 4, p, &q), 0);
  elems[0].length = 60;  // damaged behind the queue's back
  BYTE t, id, out[MSGMAXLEN];
  int len = -1;
  EXPECT_EQ(queue_get(&t, &id, &len, out, &q), 1);
  EXPECT_EQ(queue_length(&q), 1);
  EXPECT_EQ(len, -1);
}

TEST(MsgQueue, LockFlag) {
  bufElem elems[2];
  msgqueue q{};
  ASSERT_EQ(queue_init(&q, elems, 2), 0);
  EXPECT_EQ(queue_locked(&q), 0);
  queue_lock(&q);
  EXPECT_EQ(queue_locked(&q), 1);
  std::thread t([&] {
    BYTE b = 9;
    EXPECT_EQ(queue_put(0, OS, 1, 1, &b, &q), 0);  // waits for the flag
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(queue_length(&q), 0) << "the put waited for the held lock";
  queue_unlock(&q);
  t.join();
  EXPECT_EQ(queue_length(&q), 1);
}

TEST(MsgQueue, GetWaitsForAnElement) {
  bufElem elems[2];
  msgqueue q{};
  ASSERT_EQ(queue_init(&q, elems, 2), 0);
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    BYTE b = 4;
    queue_put(0, OS, 2, 1, &b, &q);
  });
  BYTE ty, id, out[MSGMAXLEN];
  int len = 0;
  EXPECT_EQ(queue_get(&ty, &id, &len, out, &q), 0);
  EXPECT_EQ(out[0], 4);
  t.join();
}

// Producer and consumer on two threads: every message carries a sequence
// number, a length derived from it and a checksum. Refusals (queue full) are
// retried by the producer, so everything must arrive once, in order, intact.
TEST(MsgQueue, TwoThreadStress) {
  constexpr int kMessages = 2000;
  bufElem elems[8];
  msgqueue q{};
  ASSERT_EQ(queue_init(&q, elems, 8), 0);
  std::thread producer([&] {
    for (int seq = 0; seq < kMessages; seq++) {
      BYTE m[MSGMAXLEN];
      int len = 4 + seq % (MSGMAXLEN - 4);
      m[0] = seq >> 8;
      m[1] = seq & 0xFF;
      BYTE sum = 0;
      for (int i = 3; i < len; i++) {
        m[i] = (BYTE)(seq * 31 + i);
        sum += m[i];
      }
      m[2] = sum;
      while (queue_put(0, USER, seq & 0x0F, len, m, &q) != 0) std::this_thread::yield();
    }
  });
  for (int seq = 0; seq < kMessages; seq++) {
    BYTE t, id, m[MSGMAXLEN];
    int len = 0;
    ASSERT_EQ(queue_get(&t, &id, &len, m, &q), 0);
    ASSERT_EQ(t, USER);
    ASSERT_EQ(id, seq & 0x0F);
    ASSERT_EQ(len, 4 + seq % (MSGMAXLEN - 4));
    ASSERT_EQ((m[0] << 8) | m[1], seq) << "lost or reordered";
    BYTE sum = 0;
    for (int i = 3; i < len; i++) sum += m[i];
    ASSERT_EQ(sum, m[2]) << "corrupted payload at " << seq;
  }
  producer.join();
  EXPECT_EQ(queue_length(&q), 0);
}

}  // namespace
