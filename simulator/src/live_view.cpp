/*
 * Draws a live status of the run to a stream in one of three ways chosen by Console: an ANSI
 * three-line block redrawn in place, a single line rewritten after a carriage return, or, for a
 * file or pipe, a block of lines about once a second. Update keeps an earlier status as a baseline
 * to derive frame, packet and event rates. HandLine formats one hand, and ButtonText names the
 * held buttons. Finish ends the plain single line with a newline. Lines mode forces the file-style
 * output, and off mode draws nothing.
 */
#include "live_view.h"

#include "hands.h"

namespace sim {
namespace {

double Rate(uint64_t now, uint64_t before, double seconds) {
  // Zero when no time passed or a counter went backwards, which avoids dividing by zero and
  // unsigned wraparound; 900 frames over 10 s give 90.
  return seconds > 0.0 && now >= before ? static_cast<double>(now - before) / seconds : 0.0;
}

}  // namespace

std::string ButtonText(uint64_t pressed, uint64_t touched) {
  struct Name {
    int button;
    const char* text;
  };
  // Names follow this table's order, not bit order: trigger and grip pressed together give
  // "trigger+grip".
  static const Name kNames[] = {{kButtonTrigger, "trigger"}, {kButtonPad, "pad"},      {kButtonMenu, "menu"},
                                {kButtonGrip, "grip"},       {kButtonSystem, "system"}};
  std::string text;
  for (const Name& name : kNames) {
    // Each button constant is a bit position in the pressed and touched masks.
    const uint64_t bit = uint64_t{1} << name.button;
    if ((pressed & bit) == 0) continue;
    if (!text.empty()) text += "+";
    text += name.text;
  }
  const uint64_t pad = uint64_t{1} << kButtonPad;
  // "~pad" appears only when the pad is touched but not pressed; a touched pad alone gives "~pad",
  // and nothing held gives "-".
  if ((touched & pad) != 0 && (pressed & pad) == 0) {
    if (!text.empty()) text += "+";
    text += "~pad";
  }
  return text.empty() ? "-" : text;
}

LiveView::LiveView(std::FILE* out, Console console, LiveMode mode) : out_(out), console_(console), mode_(mode) {
  // Lines mode writes the periodic plain blocks whatever the console could do.
  if (mode_ == LiveMode::kLines) console_ = Console::kNone;
}

std::string LiveView::HandLine(int hand, const LiveStatus& status) const {
  const LiveHand& h = status.hands[hand];
  // snprintf cuts the line at 199 characters.
  char line[200];
  if (!h.active) {
    std::snprintf(line, sizeof line, "%-5s  not active", HandName(hand));
  } else if (!h.snapshot.poseValid) {
    std::snprintf(line, sizeof line, "%-5s  no pose yet", HandName(hand));
  } else {
    const HandSnapshot& s = h.snapshot;
    std::snprintf(line, sizeof line,
                  "%-5s  x %+6.3f y %+6.3f z %+6.3f  %-14s pad %+5.2f %+5.2f  %5.0f f/s %5.0f ev/s", HandName(hand),
                  s.position[0], s.position[1], s.position[2], ButtonText(s.pressed, s.touched).c_str(),
                  static_cast<double>(s.pad[0]), static_cast<double>(s.pad[1]), handRates_[hand][0],
                  handRates_[hand][1]);
  }
  return line;
}

void LiveView::Update(const LiveStatus& status) {
  if (mode_ == LiveMode::kOff) return;
  // Rates over the time since the last update.
  if (haveLast_) {
    const double seconds = status.elapsed - lastTime_;
    // Updates less than 0.2 s after the baseline keep the old rates and baseline, so each rate
    // averages over at least 0.2 s; with updates every 0.1 s, every second update recomputes them.
    if (seconds >= 0.2) {
      frameRate_ = Rate(status.frames, last_.frames, seconds);
      for (int hand = 0; hand < 2; ++hand) {
        handRates_[hand][0] = Rate(status.hands[hand].snapshot.packetNumber,
                                   last_.hands[hand].snapshot.packetNumber, seconds);
        handRates_[hand][1] = Rate(status.hands[hand].events, last_.hands[hand].events, seconds);
      }
      last_ = status;
      lastTime_ = status.elapsed;
    }
  } else {
    // The first update only sets the baseline; rates are first computed on a later update.
    last_ = status;
    lastTime_ = status.elapsed;
    haveLast_ = true;
  }

  char head[160];
  // With a known duration, elapsed is shown as a share of it; otherwise elapsed alone.
  if (status.duration > 0.0) {
    std::snprintf(head, sizeof head, "qiro_sim %5.1f/%.1f s  frames %llu (%.0f/s)  %s  wake-ups %llu",
                  status.elapsed, status.duration, static_cast<unsigned long long>(status.frames), frameRate_,
                  status.turned ? "TURNED AROUND" : "facing forward", static_cast<unsigned long long>(status.wakeUps));
  } else {
    std::snprintf(head, sizeof head, "qiro_sim %5.1f s  frames %llu (%.0f/s)  %s  wake-ups %llu", status.elapsed,
                  static_cast<unsigned long long>(status.frames), frameRate_,
                  status.turned ? "TURNED AROUND" : "facing forward", static_cast<unsigned long long>(status.wakeUps));
  }

  switch (console_) {
    case Console::kAnsi:
      // Three lines, redrawn in place: cursor up, clear each line.
      if (drawn_) std::fputs("\x1b[3A", out_);
      // Each line starts with a carriage return and a clear-line, so the remains of longer earlier
      // text vanish.
      std::fprintf(out_, "\r\x1b[2K%s\n\r\x1b[2K  %s\n\r\x1b[2K  %s\n", head,
                   HandLine(kLeft, status).c_str(), HandLine(kRight, status).c_str());
      drawn_ = true;
      break;
    case Console::kPlain: {
      // One line, rewritten after a carriage return.
      char line[240];
      // "fwd   " is padded to the width of "turned", and the trailing spaces cover part of any
      // longer button text from the previous rewrite.
      std::snprintf(line, sizeof line, "\r%5.1f s %s | L %s | R %s  ", status.elapsed,
                    status.turned ? "turned" : "fwd   ",
                    ButtonText(status.hands[kLeft].snapshot.pressed, status.hands[kLeft].snapshot.touched).c_str(),
                    ButtonText(status.hands[kRight].snapshot.pressed, status.hands[kRight].snapshot.touched).c_str());
      std::fputs(line, out_);
      drawn_ = true;
      break;
    }
    case Console::kNone:
      // A file or a pipe: one block of lines per second.
      if (lastLineTime_ >= 0.0 && status.elapsed - lastLineTime_ < 0.999) return;
      lastLineTime_ = status.elapsed;
      std::fprintf(out_, "%s\n  %s\n  %s\n", head, HandLine(kLeft, status).c_str(),
                   HandLine(kRight, status).c_str());
      break;
  }
  // Flushed on each drawn update so the view appears at once on a buffered stream; the early
  // return above skips this.
  std::fflush(out_);
}

void LiveView::Finish() {
  // Only the plain mode leaves the cursor mid-line; the ANSI block already ends with a newline.
  if (console_ == Console::kPlain && drawn_) std::fputs("\n", out_);
  std::fflush(out_);
}

}  // namespace sim
