/*
 * Turns the user's settings file into a SettingsReading without ever failing. ReadSettingsFile
 * reads the bytes, refusing a file that is too large or unreadable, and passes the text to
 * ParseSettings. ParseSettings parses it as strict JSON and sends each top-level member to a
 * Reader method. That method checks the value and then does one of two things: it stores the value
 * and marks its source as the file, or it records one problem and leaves the default in place. The
 * remaining functions turn settings and problems back into text for logs and for the example file.
 */
#include "settings.h"

#include <json/json.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>

#include "file_open.h"
#include "format.h"

namespace qiro {
namespace {

// A settings file is a few hundred bytes; a larger one is not ours.
constexpr size_t kMaxFileBytes = 1024 * 1024;

// Indexed by SettingMember's numeric value; SettingMemberName reads it by that index.
constexpr const char* kMemberNames[kSettingMemberCount] = {
    "left.position_offset",
    "left.rotation_offset",
    "right.position_offset",
    "right.rotation_offset",
    "swap_hands",
    "tracking_loss_ms",
    "haptics",
};

constexpr const char* kPositionAdvice =
    "write three numbers from -1 to 1 (metres along x, y, z), e.g. [0, 0, 0.1]";
constexpr const char* kRotationAdvice =
    "write three numbers from -180 to 180 (degrees about x, y, z), e.g. [30, 0, 0]";
constexpr const char* kBoolAdvice = "write true or false";
constexpr const char* kTrackingLossAdvice =
    "write 0 (no tracking-loss stages) or a whole number of milliseconds from 50 to 10000";
constexpr const char* kWholeFileEffect = "every setting has its default";

// %g keeps six significant digits and drops trailing zeros, so 0.1f prints as "0.1" and 500 as
// "500".
std::string Number(double value) { return os::Format("%g", value); }

std::string Triple(const float values[3]) {
  return "[" + Number(values[0]) + ", " + Number(values[1]) + ", " + Number(values[2]) + "]";
}

// The value as JSON on one line, cut short for a message.
std::string Shown(const Json::Value& value) {
  std::string text;
  try {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    text = Json::writeString(builder, value);
  } catch (const std::exception&) {
    text = "?";  // the library's own failure; the message still names the member
  }
  // The cut keeps the result at exactly 40 characters, e.g. a 50-character array becomes its first
  // 37 characters plus "...".
  if (text.size() > 40) {
    text = text.substr(0, 37) + "...";
  }
  return text;
}

// What a value is, as a message says it: "true", "the number 1.5",
// "the text \"far\"", "an array ([1, 2])".
std::string Described(const Json::Value& value) {
  // Strings go through Shown as JSON, so a text keeps its quotes and escapes in the message.
  switch (value.type()) {
    case Json::nullValue: return "null";
    case Json::booleanValue: return value.asBool() ? "true" : "false";
    case Json::intValue:
    case Json::uintValue:
    case Json::realValue: return "the number " + Shown(value);
    case Json::stringValue: return "the text " + Shown(value);
    case Json::arrayValue: return "an array (" + Shown(value) + ")";
    case Json::objectValue: return "an object (" + Shown(value) + ")";
  }
  // Reached only for a type outside the listed cases.
  return Shown(value);
}

// Holds a pointer to the caller's SettingsReading, which it does not own, and only appends
// problems to it or marks sources; it must not outlive that reading.
class Reader {
 public:
  explicit Reader(SettingsReading* reading) : reading_(reading) {}

  void Problem(const std::string& member, const std::string& reason, const std::string& advice,
               const std::string& effect) {
    reading_->problems.push_back(SettingsProblem{member, reason, advice, effect});
  }

  // Takes the name by value because it rewrites control bytes in it before the name reaches the
  // message.
  void Unknown(std::string member, const char* known) {
    for (char& c : member) {
      if (static_cast<unsigned char>(c) < 0x20) {
        c = '?';  // a line end in a name must not split the log line
      }
    }
    Problem(member, "is not a setting",
            std::string("remove it or correct its name (the members here: ") + known + ")",
            "ignored");
  }

  // Three numbers within +-limit, or the member's default stays.
  void Triple(const Json::Value& value, SettingMember member, float limit, const char* advice,
              float target[3]) {
    const char* name = SettingMemberName(member);
    // The effect names the value target holds on entry, which is the one kept whenever a check
    // fails.
    const std::string effect = "the default " + qiro::Triple(target) + " is used";
    if (!value.isArray()) {
      Problem(name, "is " + Described(value) + ", not an array of three numbers", advice, effect);
      return;
    }
    if (value.size() != 3) {
      Problem(name, os::Format("has %u elements, not three", static_cast<unsigned>(value.size())),
              advice, effect);
      return;
    }
    // Elements go to a local array first, so a bad element leaves all three in target untouched:
    // [0.1, 0.2, "x"] keeps the whole default triple.
    float read[3];
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
      const Json::Value& element = value[i];
      if (!element.isNumeric()) {
        Problem(name,
                os::Format("element %u is %s, not a number", i + 1, Described(element).c_str()),
                advice, effect);
        return;
      }
      const double number = element.asDouble();
      // Written as a negation so that a NaN, which fails every comparison, is rejected too.
      if (!(number >= -limit && number <= limit)) {
        Problem(
            name,
            Shown(element) + " is out of range (" + Number(-limit) + " to " + Number(limit) + ")",
            advice, effect);
        return;
      }
      // Within ±limit the value fits a float, so the narrowing cast cannot overflow.
      read[i] = static_cast<float>(number);
    }
    for (int i = 0; i < 3; ++i) {
      target[i] = read[i];
    }
    Take(member);
  }

  void Bool(const Json::Value& value, SettingMember member, bool* target) {
    if (!value.isBool()) {
      Problem(SettingMemberName(member), "is " + Described(value) + ", not true or false",
              kBoolAdvice, std::string("the default ") + (*target ? "true" : "false") + " is used");
      return;
    }
    *target = value.asBool();
    Take(member);
  }

  void TrackingLoss(const Json::Value& value, uint32_t* target) {
    const char* name = SettingMemberName(SettingMember::kTrackingLossMs);
    const std::string effect = os::Format("the default %u is used", static_cast<unsigned>(*target));
    if (!value.isNumeric()) {
      Problem(name, "is " + Described(value) + ", not a number", kTrackingLossAdvice, effect);
      return;
    }
    const double number = value.asDouble();
    // Rejects fractions, e.g. 500.5, before the range check, so the later cast to uint32_t never
    // truncates.
    if (number != std::floor(number)) {
      Problem(name, Shown(value) + " is not a whole number", kTrackingLossAdvice, effect);
      return;
    }
    // Zero is accepted on its own as "off"; otherwise 20 fails, 50 and 10000 pass.
    if (number != 0 && !(number >= kMinTrackingLossMs && number <= kMaxTrackingLossMs)) {
      Problem(name, Shown(value) + " is out of range (0, or 50 to 10000)", kTrackingLossAdvice,
              effect);
      return;
    }
    *target = static_cast<uint32_t>(number);
    Take(SettingMember::kTrackingLossMs);
  }

  // A hand that is not an object keeps both of its offsets; inside an object each member is
  // checked on its own, and unknown names are reported as "left.<name>".
  void Hand(const Json::Value& value, const char* hand, SettingMember position,
            SettingMember rotation, HandOffsets* target) {
    if (!value.isObject()) {
      Problem(hand, "is " + Described(value) + ", not an object",
              "write an object with position_offset and rotation_offset, e.g. "
              "{\"position_offset\": [0, 0, 0.1]}",
              "the defaults for this hand are used");
      return;
    }
    for (const std::string& name : value.getMemberNames()) {
      const Json::Value& member = value[name];
      if (name == "position_offset") {
        Triple(member, position, kMaxPositionOffset, kPositionAdvice, target->position);
      } else if (name == "rotation_offset") {
        Triple(member, rotation, kMaxRotationOffset, kRotationAdvice, target->rotation);
      } else {
        Unknown(std::string(hand) + "." + name, "position_offset, rotation_offset");
      }
    }
  }

 private:
  // Called only after the value is stored, so a source of kFile always means the file's value is
  // in force.
  void Take(SettingMember member) {
    reading_->sources[static_cast<int>(member)] = SettingSource::kFile;
  }

  SettingsReading* reading_;
};

// The library's first message on one line ("Line 3, Column 5: Missing ...").
std::string OneLine(const std::string& errors) {
  std::string line;
  for (char c : errors) {
    if (c == '\n') {
      if (line.find(':') == std::string::npos && !line.empty()) {
        line += ": ";
        continue;
      }
      break;
    }
    if (c == ' ' && !line.empty() && line.back() == ' ') {
      continue;
    }
    // The message quotes the file's text (a repeated name as it stands): a
    // carriage return or other control byte in it must not split the log line.
    line += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
  }
  if (line.rfind("* ", 0) == 0) {
    line.erase(0, 2);
  }
  while (!line.empty() && (line.back() == ' ' || line.back() == ':')) {
    line.pop_back();
  }
  return line;
}

// True for empty text as well, so a zero-byte file reports "is empty" rather than a parse error.
bool OnlySpace(const std::string& text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      return false;
    }
  }
  return true;
}

}  // namespace

const char* SettingMemberName(SettingMember member) {
  return kMemberNames[static_cast<int>(member)];
}

SettingsReading ParseSettings(const std::string& text, const std::string& path) {
  SettingsReading reading;
  reading.path = path;
  // Starts as unparsable so every early return below reports that state; it becomes kRead only
  // once the root is known to be an object.
  reading.state = SettingsFileState::kUnparsable;
  Reader reader(&reading);
  const char* fixAdvice =
      "correct it (qiro_sim --settings-example prints a complete file), or delete the file";
  if (OnlySpace(text)) {
    reader.Problem("", "is empty", fixAdvice, kWholeFileEffect);
    return reading;
  }

  Json::Value root;
  bool parsed = false;
  std::string errors;
  try {
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    // failIfExtra rejects text after the object, rejectDupKeys lets each member appear once,
    // allowSpecialFloats off rejects NaN and Infinity, and stackLimit bounds nesting depth.
    builder["failIfExtra"] = true;
    builder["rejectDupKeys"] = true;
    builder["allowSpecialFloats"] = false;
    builder["stackLimit"] = 100;
    const std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
    parsed = parser->parse(text.data(), text.data() + text.size(), &root, &errors);
  } catch (const std::exception& error) {
    // jsoncpp throws (rather than answers) for nesting beyond its limit.
    parsed = false;
    errors = error.what();
  }
  if (!parsed) {
    reader.Problem("", "is not valid JSON: " + OneLine(errors), fixAdvice, kWholeFileEffect);
    return reading;
  }
  if (!root.isObject()) {
    reader.Problem("", "holds " + Described(root) + ", not a JSON object", fixAdvice,
                   kWholeFileEffect);
    return reading;
  }

  // From here no member can undo another: each writes only its own field, so one bad member costs
  // only that member.
  reading.state = SettingsFileState::kRead;
  Settings& settings = reading.settings;
  for (const std::string& name : root.getMemberNames()) {
    const Json::Value& value = root[name];
    if (name == "left") {
      reader.Hand(value, "left", SettingMember::kLeftPositionOffset,
                  SettingMember::kLeftRotationOffset, &settings.left);
    } else if (name == "right") {
      reader.Hand(value, "right", SettingMember::kRightPositionOffset,
                  SettingMember::kRightRotationOffset, &settings.right);
    } else if (name == "swap_hands") {
      reader.Bool(value, SettingMember::kSwapHands, &settings.swapHands);
    } else if (name == "tracking_loss_ms") {
      reader.TrackingLoss(value, &settings.trackingLossMs);
    } else if (name == "haptics") {
      reader.Bool(value, SettingMember::kHaptics, &settings.haptics);
    } else {
      reader.Unknown(name, "left, right, swap_hands, tracking_loss_ms, haptics");
    }
  }
  return reading;
}

SettingsReading ReadSettingsFile(const std::string& path) {
  SettingsReading reading;
  reading.path = path;
  // An empty path gives state kMissing with no problems, the same as an absent file.
  if (path.empty()) {
    return reading;
  }
  // Cleared so that a failure which sets no errno prints "refused" rather than an earlier,
  // unrelated error.
  errno = 0;
  std::FILE* file = os::OpenFile(path, "rb");
  if (file == nullptr) {
    // A missing file or a missing folder on the way leaves state kMissing and adds no problem.
    if (errno == ENOENT || errno == ENOTDIR) {
      return reading;  // no file: every default, nothing to say
    }
    reading.state = SettingsFileState::kUnreadable;
    const int error = errno;
    reading.problems.push_back(SettingsProblem{
        "", std::string("cannot be read: ") + (error != 0 ? std::strerror(error) : "refused"),
        "give your user the right to read it, or delete the file", kWholeFileEffect});
    return reading;
  }
  std::string text;
  char buffer[4096];
  bool failed = false;
  // Reads in 4096-byte blocks and stops once the text passes kMaxFileBytes, so at most one block
  // beyond the limit is held. A short read ends the loop, and ferror tells an error from end of
  // file: a 5000-byte file reads 4096, then 904, then stops.
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, file);
    text.append(buffer, got);
    if (text.size() > kMaxFileBytes) {
      break;
    }
    if (got < sizeof buffer) {
      failed = std::ferror(file) != 0;
      break;
    }
  }
  // Saved before fclose, which may change errno.
  const int error = errno;
  std::fclose(file);
  if (failed || text.size() > kMaxFileBytes) {
    reading.state = SettingsFileState::kUnreadable;
    const std::string reason =
        failed ? std::string("cannot be read: ") + (error != 0 ? std::strerror(error) : "refused")
               : std::string("is larger than 1 MiB: not a settings file");
    reading.problems.push_back(SettingsProblem{
        "", reason, "delete the file, or write a settings file in its place", kWholeFileEffect});
    return reading;
  }
  return ParseSettings(text, path);
}

// Uses the same number format as the messages, so the text parses back as valid JSON for that
// member.
std::string SettingValueText(const Settings& settings, SettingMember member) {
  switch (member) {
    case SettingMember::kLeftPositionOffset: return Triple(settings.left.position);
    case SettingMember::kLeftRotationOffset: return Triple(settings.left.rotation);
    case SettingMember::kRightPositionOffset: return Triple(settings.right.position);
    case SettingMember::kRightRotationOffset: return Triple(settings.right.rotation);
    case SettingMember::kSwapHands: return settings.swapHands ? "true" : "false";
    case SettingMember::kTrackingLossMs:
      return os::Format("%u", static_cast<unsigned>(settings.trackingLossMs));
    case SettingMember::kHaptics: return settings.haptics ? "true" : "false";
  }
  // Reached only for a member outside the listed cases.
  return std::string();
}

std::string SettingsInForceLine(const Settings& settings) {
  std::string line;
  for (int i = 0; i < kSettingMemberCount; ++i) {
    const SettingMember member = static_cast<SettingMember>(i);
    // The first member gets no separator; each later one is preceded by ", ".
    line += std::string(i == 0 ? "" : ", ") + SettingMemberName(member) + " " +
            SettingValueText(settings, member);
  }
  return line;
}

std::string SettingsExampleText() {
  // Values come from a default-constructed Settings, so the example follows the defaults in
  // settings.h.
  const Settings defaults;
  auto value = [&](SettingMember member) { return SettingValueText(defaults, member); };
  return "{\n"
         "  \"left\": {\n"
         "    \"position_offset\": " +
         value(SettingMember::kLeftPositionOffset) +
         ",\n"
         "    \"rotation_offset\": " +
         value(SettingMember::kLeftRotationOffset) +
         "\n"
         "  },\n"
         "  \"right\": {\n"
         "    \"position_offset\": " +
         value(SettingMember::kRightPositionOffset) +
         ",\n"
         "    \"rotation_offset\": " +
         value(SettingMember::kRightRotationOffset) +
         "\n"
         "  },\n"
         "  \"swap_hands\": " +
         value(SettingMember::kSwapHands) +
         ",\n"
         "  \"tracking_loss_ms\": " +
         value(SettingMember::kTrackingLossMs) +
         ",\n"
         "  \"haptics\": " +
         value(SettingMember::kHaptics) +
         "\n"
         "}\n";
}

// The member part is left out for whole-file problems and the advice is never included, e.g.
// "settings.json: swap_hands: is the number 1, not true or false; the default false is used".
std::string ProblemLine(const std::string& path, const SettingsProblem& problem) {
  std::string line = path;
  if (!problem.member.empty()) {
    line += ": " + problem.member;
  }
  return line + ": " + problem.reason + "; " + problem.effect;
}

}  // namespace qiro
