#include "run/live_view.h"

#include "kit/delivery.h"
#include "format.h"
#include "hands.h"
#include "terminal.h"

namespace sim {
namespace {

double Rate(uint64_t now, uint64_t before, double seconds) {
  return seconds > 0.0 && now >= before ? static_cast<double>(now - before) / seconds : 0.0;
}

}  // namespace

std::string ButtonText(uint64_t pressed, uint64_t touched) {
  struct Name {
    uint32_t button;
    const char* text;
  };
  static const Name kNames[] = {{vr::kButtonTrigger, "trigger"},
                                {vr::kButtonTrackPad, "pad"},
                                {vr::kButtonApplicationMenu, "menu"},
                                {vr::kButtonGrip, "grip"},
                                {vr::kButtonSystem, "system"}};
  std::string text;
  for (const Name& name : kNames) {
    const uint64_t bit = uint64_t{1} << name.button;
    if ((pressed & bit) == 0) {
      continue;
    }
    if (!text.empty()) {
      text += "+";
    }
    text += name.text;
  }
  const uint64_t pad = uint64_t{1} << vr::kButtonTrackPad;
  if ((touched & pad) != 0 && (pressed & pad) == 0) {
    if (!text.empty()) {
      text += "+";
    }
    text += "~pad";
  }
  return text.empty() ? "-" : text;
}

LiveView::LiveView(std::FILE* out, bool terminal, LiveMode mode)
    : out_(out), terminal_(terminal && mode == LiveMode::kAuto), mode_(mode) {
  if (terminal_) {
    width_ = os::TerminalWidth();
  }
}

// A controller's state as the host reads it: tracked, with its place and
// controls, or lost (the driver's pose says out of range or not valid) since
// the host first read it so, with the place it was left at.
std::string LiveView::HandLine(int hand, const LiveStatus& status) const {
  const LiveHand& h = status.hands[hand];
  const HandSnapshot& s = h.snapshot;
  char line[200];
  if (!h.active) {
    std::snprintf(line, sizeof line, "%-5s not active", HandName(hand));
  } else if (!s.everTracked) {
    std::snprintf(line, sizeof line, "%-5s no pose yet", HandName(hand));
  } else if (!s.tracked) {
    std::snprintf(line, sizeof line, "%-5s LOST since %.1f s, left at %+6.3f %+6.3f %+6.3f",
                  HandName(hand), h.lostSince, s.position[0], s.position[1], s.position[2]);
  } else {
    // Within 79 columns with the indent: wine's console is 80 wide.
    std::snprintf(line, sizeof line,
                  "%-5s tracked %+6.3f %+6.3f %+6.3f %-10s pad %+4.1f %+4.1f %4.0f f/s %3.0f ev/s",
                  HandName(hand), s.position[0], s.position[1], s.position[2],
                  ButtonText(s.pressed, s.touched).c_str(), static_cast<double>(s.pad[0]),
                  static_cast<double>(s.pad[1]), handRates_[hand][0], handRates_[hand][1]);
  }
  return line;
}

// Rates over the time since the last update.
void LiveView::UpdateRates(const LiveStatus& status) {
  if (!haveLast_) {
    last_ = status;
    lastTime_ = status.elapsed;
    haveLast_ = true;
    return;
  }
  const double seconds = status.elapsed - lastTime_;
  if (seconds < 0.2) {
    return;
  }
  frameRate_ = Rate(status.frames, last_.frames, seconds);
  for (int hand = 0; hand < 2; ++hand) {
    handRates_[hand][0] = Rate(status.hands[hand].snapshot.packetNumber,
                               last_.hands[hand].snapshot.packetNumber, seconds);
    handRates_[hand][1] = Rate(status.hands[hand].events, last_.hands[hand].events, seconds);
  }
  last_ = status;
  lastTime_ = status.elapsed;
}

std::string LiveView::HeadLine(const LiveStatus& status) const {
  const std::string time = status.duration > 0.0
                               ? os::Format("%5.1f/%.1f s", status.elapsed, status.duration)
                               : os::Format("%5.1f s", status.elapsed);
  // A pause of the kit's frames longer than the limit in force is said at
  // once, instead of a rate that only sinks.
  const std::string rate = status.silence > status.stopLimit
                               ? os::Format("NO FRAME for %.1f s", status.silence)
                               : os::Format("%.0f/s", frameRate_);
  return os::Format("qiro_sim %s  frames %llu (%s)  %s  wake-ups %llu", time.c_str(),
                    static_cast<unsigned long long>(status.frames), rate.c_str(),
                    status.turned ? "TURNED AROUND" : "facing forward",
                    static_cast<unsigned long long>(status.wakeUps));
}

void LiveView::Update(const LiveStatus& status) {
  if (mode_ == LiveMode::kOff) {
    return;
  }
  UpdateRates(status);
  const std::string head = HeadLine(status);

  if (terminal_) {
    // Three lines redrawn in place, each cut to the terminal's width (a
    // wrapped line would throw the redraw off) and padded over the old text.
    if (drawn_) {
      os::CursorUp(out_, 3);
    }
    const size_t columns = width_ > 1 ? static_cast<size_t>(width_ - 1) : 79;
    const std::string lines[3] = {head, "  " + HandLine(kLeft, status),
                                  "  " + HandLine(kRight, status)};
    for (std::string line : lines) {
      line.resize(columns, ' ');
      std::fputs(line.c_str(), out_);
      std::fputc('\n', out_);
    }
    drawn_ = true;
  } else {
    // A file or a pipe: one block of lines per second.
    if (lastLineTime_ >= 0.0 && status.elapsed - lastLineTime_ < 0.999) {
      return;
    }
    lastLineTime_ = status.elapsed;
    std::fprintf(out_, "%s\n  %s\n  %s\n", head.c_str(), HandLine(kLeft, status).c_str(),
                 HandLine(kRight, status).c_str());
  }
  std::fflush(out_);
}

void LiveView::Note(const std::string& line) {
  if (mode_ == LiveMode::kOff) {
    return;
  }
  if (terminal_ && drawn_) {
    // Over the first redrawn line; the next update draws below it.
    os::CursorUp(out_, 3);
    std::string padded = line;
    const size_t columns = width_ > 1 ? static_cast<size_t>(width_ - 1) : 79;
    padded.resize(columns < padded.size() ? padded.size() : columns, ' ');
    std::fprintf(out_, "%s\n\n\n\n", padded.c_str());
    os::CursorUp(out_, 3);
    drawn_ = false;
  } else {
    std::fprintf(out_, "%s\n", line.c_str());
  }
  std::fflush(out_);
}

void LiveView::Finish() { std::fflush(out_); }

}  // namespace sim
