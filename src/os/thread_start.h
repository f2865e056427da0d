// What both halves of the thread service share (threads.cpp): the record a
// new thread starts from. It is held twice, by the Thread that its starter
// keeps and by the running thread, and freed by whichever lets go last, so
// that a detached thread can still tell itself apart while it runs. Private
// to src/os.
#pragma once

#include <atomic>

#include "threads.h"

namespace os {
namespace thread_start {

struct Record {
  ThreadEntry entry;
  void* argument;
  std::atomic<int> holders;
};

// A record for a thread about to start, held by both; null when the test's
// gate refuses the thread or no memory is left.
Record* New(ThreadEntry entry, void* argument);
// Drops one hold; the last frees the record.
void Release(Record* record);
// Frees a record whose thread the system refused to start.
void Discard(Record* record);
// On the new thread: runs the entry with the record known as this thread's,
// then drops the thread's hold.
void Run(Record* record);
// Whether `record` is the calling thread's.
bool IsCurrent(const Record* record);

}  // namespace thread_start
}  // namespace os
