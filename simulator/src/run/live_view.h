// The live view on the terminal: per hand its position, buttons, pad, and
// the frames and events per second that reach the host. On a terminal it
// redraws in place; elsewhere it writes a plain line per hand each second.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "run/hand_loop.h"
#include "sim_options.h"

namespace sim {

struct LiveHand {
  bool active = false;
  HandSnapshot snapshot;
  uint64_t events = 0;     // events handed to the host so far
  double lostSince = 0.0;  // run time the host first read it lost
};

struct LiveStatus {
  double elapsed = 0.0;   // seconds
  double duration = 0.0;  // 0: open-ended
  uint64_t frames = 0;    // the kit delivered so far
  double silence = 0.0;   // since the kit's last frame (0 before the first), s
  double stopLimit = 0.5;  // a silence longer than this is a stop, s
  bool turned = false;
  uint64_t wakeUps = 0;
  LiveHand hands[2];
};

// "trigger+menu" for the pressed buttons, "~pad" for a touched pad that is
// not pressed; "-" when nothing is held.
std::string ButtonText(uint64_t pressed, uint64_t touched);

class LiveView {
 public:
  // `terminal`: standard output is a terminal that can be redrawn.
  LiveView(std::FILE* out, bool terminal, LiveMode mode);

  // Call a few times a second with running totals.
  void Update(const LiveStatus& status);
  // One line said once (a settings change), above the redrawn lines.
  void Note(const std::string& line);
  // Ends the view so that the summary starts on a fresh line.
  void Finish();

 private:
  std::string HandLine(int hand, const LiveStatus& status) const;
  void UpdateRates(const LiveStatus& status);
  std::string HeadLine(const LiveStatus& status) const;

  std::FILE* out_;
  bool terminal_;
  int width_ = 80;
  LiveMode mode_;
  bool drawn_ = false;
  bool haveLast_ = false;
  double lastTime_ = 0.0;
  double lastLineTime_ = -1.0;
  LiveStatus last_;
  double frameRate_ = 0.0;
  double handRates_[2][2] = {{0, 0}, {0, 0}};  // updates/s, events/s
};

}  // namespace sim
