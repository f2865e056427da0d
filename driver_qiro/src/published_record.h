// A record written by one thread and copied whole by any number of others,
// without a lock and without allocation: a sequence lock over a payload held
// in atomic 64-bit words. A reader retries while a write is in progress or
// when one completed during its copy, so it never returns a mix of two
// records. The payload words are atomics with release stores and acquire
// loads (plain moves on x86-64), so the ordering needs no standalone fence and
// the scheme is free of data races in the language's sense, as thread
// sanitizers check.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

namespace qiro {

template <typename Record>
class PublishedRecord {
  static_assert(std::is_trivially_copyable<Record>::value, "records are copied bytewise");
  static_assert(sizeof(Record) % sizeof(uint64_t) == 0, "records are whole 64-bit words");
  static constexpr size_t kWords = sizeof(Record) / sizeof(uint64_t);

 public:
  explicit PublishedRecord(const Record& initial) { Store(initial); }
  PublishedRecord(const PublishedRecord&) = delete;
  PublishedRecord& operator=(const PublishedRecord&) = delete;

  // One writer at a time.
  void Write(const Record& record) {
    const uint32_t sequence = sequence_.load(std::memory_order_relaxed);
    sequence_.store(sequence + 1, std::memory_order_relaxed);  // odd: writing
    // Release stores: a reader that sees any new word also sees the odd count.
    Store(record);
    sequence_.store(sequence + 2, std::memory_order_release);
  }

  Record Read() const {
    uint64_t words[kWords];
    for (;;) {
      const uint32_t before = sequence_.load(std::memory_order_acquire);
      if ((before & 1u) == 0) {
        // Acquire loads: the second count is read after every word.
        for (size_t i = 0; i < kWords; ++i) {
          words[i] = words_[i].load(std::memory_order_acquire);
        }
        if (sequence_.load(std::memory_order_relaxed) == before) {
          break;
        }
      }
    }
    Record record;
    std::memcpy(&record, words, sizeof record);
    return record;
  }

 private:
  // Word by word straight from the record, unrolled at compile time (a
  // compiler keeps a loop of atomic stores a loop): one load and one store
  // per word. Through a local copy and a loop it cost three times the
  // instructions, a fifth of a handed-over frame's.
  void Store(const Record& record) {
    StoreWords(reinterpret_cast<const unsigned char*>(&record), std::make_index_sequence<kWords>{});
  }
  template <size_t... I>
  void StoreWords(const unsigned char* bytes, std::index_sequence<I...>) {
    (StoreWord(bytes, I), ...);
  }
  void StoreWord(const unsigned char* bytes, size_t i) {
    uint64_t word;
    std::memcpy(&word, bytes + i * sizeof word, sizeof word);
    words_[i].store(word, std::memory_order_release);
  }

  std::atomic<uint32_t> sequence_{0};
  std::atomic<uint64_t> words_[kWords];
};

}  // namespace qiro
