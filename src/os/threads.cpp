#include "threads.h"

#include <atomic>
#include <cstdint>
#include <new>

#include "thread_start.h"
#include "wait_timer.h"

namespace os {
namespace {

std::atomic<ThreadGate> g_gate{nullptr};

// The record of the thread running this code; null on threads the service
// did not start.
thread_local const thread_start::Record* t_current = nullptr;

}  // namespace

namespace thread_start {

Record* New(ThreadEntry entry, void* argument) {
  const ThreadGate gate = g_gate.load();
  if (gate != nullptr && !gate()) {
    return nullptr;
  }
  Record* record = new (std::nothrow) Record;
  if (record == nullptr) {
    return nullptr;
  }
  record->entry = entry;
  record->argument = argument;
  record->holders.store(2);
  return record;
}

void Release(Record* record) {
  if (record->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) {
    delete record;
  }
}

void Discard(Record* record) { delete record; }

void Run(Record* record) {
  t_current = record;
  record->entry(record->argument);
  t_current = nullptr;
  Release(record);
}

bool IsCurrent(const Record* record) { return record != nullptr && t_current == record; }

}  // namespace thread_start

ThreadGate SetThreadGate(ThreadGate gate) { return g_gate.exchange(gate); }

void PauseMilliseconds(unsigned milliseconds) {
  Pause100ns(static_cast<int64_t>(milliseconds) * 10000);
}

}  // namespace os
