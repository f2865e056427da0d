// The listener's claim on the controllers' records (bridge.h): one atomic
// flag. Taking it free costs one exchange and giving it back one store, a
// fraction of a mutex's lock and unlock on every frame; a second delivering
// thread, rare and brief (a frame is held for about a microsecond), yields
// its time slice while it waits.
#pragma once

#include <atomic>
#include <thread>

namespace qiro {

class Claim {
 public:
  bool TryTake() { return !held_.exchange(true, std::memory_order_acquire); }
  void Take() {
    while (!TryTake()) {
      while (held_.load(std::memory_order_relaxed)) {
        std::this_thread::yield();
      }
    }
  }
  void Give() { held_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> held_{false};
};

// Holds a claim for a scope.
class ClaimHeld {
 public:
  explicit ClaimHeld(Claim& claim) : claim_(claim) { claim_.Take(); }
  ~ClaimHeld() { claim_.Give(); }
  ClaimHeld(const ClaimHeld&) = delete;
  ClaimHeld& operator=(const ClaimHeld&) = delete;

 private:
  Claim& claim_;
};

}  // namespace qiro
