/*
 * Reads the user's settings file into a Settings, driven by kSettingRows. ReadSettingsFile loads
 * the bytes and turns away missing, unreadable and UTF-16 files, and ParseSettingsText parses the
 * JSON and hands each top member to a Reader. The Reader resolves a name to a row, either directly
 * or inside a group such as "left", and checks the value by the row's SettingType. It writes
 * through the row's place only when the whole value is good; otherwise it records a
 * SettingsProblem. The same table, reached through copies of a Settings, also formats, compares
 * and copies members and builds the in-force line and the example file.
 */
#include "settings.h"

#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <exception>
#include <memory>

#include "file_open.h"
#include "format.h"

namespace qiro {
namespace {

// A settings file is a few hundred bytes; a larger one is not ours.
constexpr size_t kMaxFileBytes = 1024 * 1024;

// The effect of every whole-file problem: reading stops before any member is applied, so the
// Settings keeps what its constructor gave.
constexpr const char* kWholeFileEffect = "every setting has its default";

// A negative zero (a file's "-0.00") is the same offset as zero, and is
// written so: "-0" in --settings would only puzzle.
std::string Number(double value) { return os::Format("%g", value == 0.0 ? 0.0 : value); }

// Each element goes through Number's %g, so {0, 0.1, 0} gives "[0, 0.1, 0]".
std::string Triple(const float values[3]) {
  return "[" + Number(values[0]) + ", " + Number(values[1]) + ", " + Number(values[2]) + "]";
}

// The value as JSON on one line, cut short for a message.
std::string Shown(const Json::Value& value) {
  std::string text;
  // A library exception is caught here so that it cannot escape the reading, which the header
  // promises never fails.
  try {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    text = Json::writeString(builder, value);
  } catch (const std::exception&) {
    text = "?";  // the library's own failure; the message still names the member
  }
  // Caps the quote at 40 characters: a longer text keeps its first 37 and gains "...", which makes
  // exactly 40.
  if (text.size() > 40) {
    text = text.substr(0, 37) + "...";
  }
  return text;
}

// What a value is, as a message says it: "true", "the number 1.5",
// "the text \"far\"", "an array ([1, 2])".
std::string Described(const Json::Value& value) {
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
  return Shown(value);
}

// The name a member has in the file's top object: "left" for
// "left.position_offset", the whole name for a member of its own.
std::string_view TopName(std::string_view name) { return name.substr(0, name.find('.')); }

// The names the file's top object may hold, in the table's order, each once:
// "left, right, swap_hands, tracking_loss_ms, haptics".
std::vector<std::string_view> TopNames() {
  // Each top name keeps the place of its first row, so the later rows left.enabled and
  // left.smoothing add nothing new, and the smoothing_* rows, which have no dot, each stand as
  // their own name.
  std::vector<std::string_view> names;
  for (const SettingRow& row : kSettingRows) {
    const std::string_view top = TopName(row.name);
    bool listed = false;
    for (std::string_view name : names) {
      listed = listed || name == top;
    }
    if (!listed) {
      names.push_back(top);
    }
  }
  return names;
}

// The rows inside the object `group` ("left"), by index.
std::vector<int> GroupRows(std::string_view group) {
  std::vector<int> rows;
  for (int i = 0; i < kSettingMemberCount; ++i) {
    const std::string_view name = kSettingRows[i].name;
    // The dot must follow the group name directly, so the exact name "left" is not a member of
    // "left"; only names of the form "left.x" are.
    if (name.size() > group.size() && name.substr(0, group.size()) == group &&
        name[group.size()] == '.') {
      rows.push_back(i);
    }
  }
  return rows;
}

std::string Joined(const std::vector<std::string_view>& names, const char* last) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // `last` goes before the final name and ", " before any other after the first: {a, b, c} with
    // " and " gives "a, b and c".
    text += i == 0 ? "" : (i + 1 == names.size() ? last : ", ");
    text += names[i];
  }
  return text;
}

// The member's name inside its object: "position_offset".
std::string_view InnerName(const SettingRow& row) {
  // Precondition: the name has a dot. Every caller passes rows from GroupRows, and for a name
  // without one the substr start would pass the end.
  const std::string_view name = row.name;
  return name.substr(TopName(name).size() + 1);
}

// What the user can write, from the row: "write three numbers from -1 to 1
// (metres along x, y, z), e.g. [0, 0, 0.1]".
std::string Advice(const SettingRow& row) {
  switch (row.type) {
    case SettingType::kTriple:
      return "write three numbers from " + Number(row.lowest) + " to " + Number(row.highest) +
             " (" + row.help + "), e.g. " + row.example;
    case SettingType::kSwitch: return "write true or false";
    // For tracking_loss_ms: "write 0 (no tracking-loss stages) or a whole number of milliseconds
    // from 50 to 10000".
    case SettingType::kMilliseconds:
      return std::string("write 0 (") + row.help + ") or a whole number of milliseconds from " +
             Number(row.lowest) + " to " + Number(row.highest);
    case SettingType::kNumber:
      return "write a number from " + Number(row.lowest) + " to " + Number(row.highest) + " (" +
             row.help + "), e.g. " + row.example;
  }
  return std::string();
}

// The range as a message gives it: "(-1 to 1)", "(0, or 50 to 10000)".
std::string Range(const SettingRow& row) {
  const std::string span = Number(row.lowest) + " to " + Number(row.highest);
  // Only milliseconds name 0 apart, matching Milliseconds, which takes 0 outside lowest..highest.
  return row.type == SettingType::kMilliseconds ? "(0, or " + span + ")" : "(" + span + ")";
}

// Applies one parsed file to a SettingsReading it does not own. Each accepted value is written
// into reading_->settings and marked kFile in sources; each refused one adds a problem and leaves
// the default in place.
class Reader {
 public:
  explicit Reader(SettingsReading* reading) : reading_(reading) {}

  void Problem(const std::string& member, const std::string& reason, const std::string& advice,
               const std::string& effect) {
    reading_->problems.push_back(SettingsProblem{member, reason, advice, effect});
  }

  // The name is taken by value so that its control bytes can be replaced in this copy; `known`
  // lists the names valid at this level.
  void Unknown(std::string member, const std::string& known) {
    for (char& c : member) {
      if (static_cast<unsigned char>(c) < 0x20) {
        c = '?';  // a line end in a name must not split the log line
      }
    }
    Problem(member, "is not a setting",
            "remove it or correct its name (the members here: " + known + ")", "ignored");
  }

  // A member of the file's top object.
  void TopMember(const std::string& name, const Json::Value& value) {
    // A dotted name written at the top ("left.enabled") matches a row here too, so it is read just
    // as the nested form would be.
    const int index = SettingIndex(name);
    if (index >= 0) {
      Member(index, value);
      return;
    }
    const std::vector<int> rows = GroupRows(name);
    if (rows.empty()) {
      Unknown(name, Joined(TopNames(), ", "));
      return;
    }
    std::vector<std::string_view> inner;
    for (int row : rows) {
      inner.push_back(InnerName(kSettingRows[row]));
    }
    // A group given a value that is not an object has none of its members read. For left, the
    // advice names position_offset, rotation_offset, enabled and smoothing, with
    // {"position_offset": [0, 0, 0.1]} as the example.
    if (!value.isObject()) {
      const SettingRow& first = kSettingRows[rows.front()];
      Problem(name, "is " + Described(value) + ", not an object",
              "write an object with " + Joined(inner, " and ") + ", e.g. {\"" +
                  std::string(InnerName(first)) + "\": " + first.example + "}",
              "the defaults for this hand are used");
      return;
    }
    // Each key inside a group is looked up as group.key. An unknown key is reported with its full
    // dotted name, and its advice lists only this group's inner names.
    for (const std::string& member : value.getMemberNames()) {
      const int row = SettingIndex(name + "." + member);
      if (row >= 0) {
        Member(row, value[member]);
      } else {
        Unknown(name + "." + member, Joined(inner, ", "));
      }
    }
  }

 private:
  // Dispatches on the row's type to the matching pointer in its place; sources stays kDefault
  // unless the check reports the value taken.
  void Member(int index, const Json::Value& value) {
    const SettingRow& row = kSettingRows[index];
    const SettingPlace place = row.place(reading_->settings);
    bool taken = false;
    switch (row.type) {
      case SettingType::kTriple: taken = Triple(value, row, place.triple); break;
      case SettingType::kSwitch: taken = Switch(value, row, place.flag); break;
      case SettingType::kMilliseconds: taken = Milliseconds(value, row, place.number); break;
      case SettingType::kNumber: taken = Real(value, row, place.real); break;
    }
    if (taken) {
      reading_->sources[index] = SettingSource::kFile;
    }
  }

  // Three numbers in the row's range, or the member's default stays.
  bool Triple(const Json::Value& value, const SettingRow& row, float target[3]) {
    // qiro:: names the formatter, which the member Triple hides. The text is built before any
    // write, so it quotes the default still in place.
    const std::string effect = "the default " + qiro::Triple(target) + " is used";
    if (!value.isArray()) {
      Problem(row.name, "is " + Described(value) + ", not an array of three numbers", Advice(row),
              effect);
      return false;
    }
    if (value.size() != 3) {
      Problem(row.name,
              os::Format("has %u elements, not three", static_cast<unsigned>(value.size())),
              Advice(row), effect);
      return false;
    }
    // Elements collect in a scratch array, so a bad third element leaves all three defaults
    // instead of a half-written triple.
    float read[3];
    for (Json::ArrayIndex i = 0; i < 3; ++i) {
      const Json::Value& element = value[i];
      if (!element.isNumeric()) {
        Problem(row.name,
                os::Format("element %u is %s, not a number", i + 1, Described(element).c_str()),
                Advice(row), effect);
        return false;
      }
      const double number = element.asDouble();
      // The negated form also refuses a NaN, which fails both comparisons. For example, 1.5
      // against -1..1 gives "1.5 is out of range (-1 to 1)".
      if (!(number >= row.lowest && number <= row.highest)) {
        Problem(row.name, Shown(element) + " is out of range " + Range(row), Advice(row), effect);
        return false;
      }
      read[i] = static_cast<float>(number);
    }
    for (int i = 0; i < 3; ++i) {
      target[i] = read[i];
    }
    return true;
  }

  // Only JSON true or false is taken; 0, 1 or "true" is refused, with the default in force quoted.
  bool Switch(const Json::Value& value, const SettingRow& row, bool* target) {
    if (!value.isBool()) {
      Problem(row.name, "is " + Described(value) + ", not true or false", Advice(row),
              std::string("the default ") + (*target ? "true" : "false") + " is used");
      return false;
    }
    *target = value.asBool();
    return true;
  }

  // One kNumber, checked like a triple's element: smoothing_beta 50 passes 0..1000 and is stored
  // as 50.0f.
  bool Real(const Json::Value& value, const SettingRow& row, float* target) {
    const std::string effect = "the default " + Number(*target) + " is used";
    if (!value.isNumeric()) {
      Problem(row.name, "is " + Described(value) + ", not a number", Advice(row), effect);
      return false;
    }
    const double number = value.asDouble();
    if (!(number >= row.lowest && number <= row.highest)) {
      Problem(row.name, Shown(value) + " is out of range " + Range(row), Advice(row), effect);
      return false;
    }
    *target = static_cast<float>(number);
    return true;
  }

  bool Milliseconds(const Json::Value& value, const SettingRow& row, uint32_t* target) {
    const std::string effect = os::Format("the default %u is used", static_cast<unsigned>(*target));
    if (!value.isNumeric()) {
      Problem(row.name, "is " + Described(value) + ", not a number", Advice(row), effect);
      return false;
    }
    const double number = value.asDouble();
    // Fractions are refused: 500.5 fails, while 500 and 500.0 pass.
    if (number != std::floor(number)) {
      Problem(row.name, Shown(value) + " is not a whole number", Advice(row), effect);
      return false;
    }
    // 0 passes outside the range, 20 fails against 50..10000, and -5 fails too, so what reaches
    // the cast lies between 0 and highest.
    if (number != 0 && !(number >= row.lowest && number <= row.highest)) {
      Problem(row.name, Shown(value) + " is out of range " + Range(row), Advice(row), effect);
      return false;
    }
    *target = static_cast<uint32_t>(number);
    return true;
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
  // Trims a trailing ": " that was added when the text ended after a first line with no colon.
  while (!line.empty() && (line.back() == ' ' || line.back() == ':')) {
    line.pop_back();
  }
  return line;
}

// Checks JSON's four whitespace characters. An empty text passes too, so a zero-byte file is
// reported as empty rather than as a JSON error.
bool OnlySpace(std::string_view text) {
  for (char c : text) {
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
      return false;
    }
  }
  return true;
}

// What a user is told about a file that is there but cannot be read.
SettingsProblem UnreadableProblem(const os::Error& error) {
  const char* replace = "delete the file, or write a settings file in its place";
  const char* allow = "give your user the right to read it, or delete the file";
  // Kinds with a message of their own return here. kNoAccess and the rest fall to the system's own
  // error text and the advice about read rights; kNotFound never arrives, since ReadSettingsFile
  // returns before calling this.
  switch (error.kind) {
    case os::ErrorKind::kIsFolder:
      return {"", "is a folder, not a file", "remove the folder, or put a settings file there",
              kWholeFileEffect};
    case os::ErrorKind::kBrokenLink:
      return {"", "is a link to a file that does not exist", replace, kWholeFileEffect};
    case os::ErrorKind::kLinkLoop:
      return {"", "is a link that leads back to itself (a loop of links)", replace,
              kWholeFileEffect};
    case os::ErrorKind::kTooLarge:
      return {"", "is larger than 1 MiB: not a settings file", replace, kWholeFileEffect};
    case os::ErrorKind::kNone:
    case os::ErrorKind::kNotFound:
    case os::ErrorKind::kNoAccess:
    case os::ErrorKind::kOther: break;
  }
  return {"", "cannot be read: " + os::ErrorText(error), allow, kWholeFileEffect};
}

// A file saved as UTF-16 (Notepad's "Unicode"), with or without its
// byte-order mark: JSON's first character is ASCII, so one of its two bytes
// is 0, which UTF-8 text never holds.
bool IsUtf16(const std::string& bytes) {
  // A UTF-16LE "{" is 7B 00: one byte is zero and the other not, so the result is true. UTF-8 "{}"
  // is 7B 7D, which gives false; the marks FF FE and FE FF are matched directly.
  if (bytes.size() < 2) {
    return false;
  }
  const unsigned char first = static_cast<unsigned char>(bytes[0]);
  const unsigned char second = static_cast<unsigned char>(bytes[1]);
  const bool mark = (first == 0xFF && second == 0xFE) || (first == 0xFE && second == 0xFF);
  return mark || ((first == 0) != (second == 0));
}

}  // namespace

// Sets each member from its row's fallback through the row's place: a triple repeats the one
// number, and a switch is true for any nonzero fallback.
Settings::Settings() {
  for (const SettingRow& row : kSettingRows) {
    const SettingPlace place = row.place(*this);
    switch (row.type) {
      case SettingType::kTriple:
        for (int i = 0; i < 3; ++i) {
          place.triple[i] = static_cast<float>(row.fallback);
        }
        break;
      case SettingType::kSwitch: *place.flag = row.fallback != 0; break;
      case SettingType::kMilliseconds: *place.number = static_cast<uint32_t>(row.fallback); break;
      case SettingType::kNumber: *place.real = static_cast<float>(row.fallback); break;
    }
  }
}

// An exact, case-sensitive match: "Swap_Hands" gives -1.
int SettingIndex(std::string_view name) {
  for (int i = 0; i < kSettingMemberCount; ++i) {
    if (name == kSettingRows[i].name) {
      return i;
    }
  }
  return -1;
}

SettingsReading ParseSettingsText(std::string_view text) {
  SettingsReading reading;
  // Starts as kUnparsable so that every early return below reports it; only an object root reaches
  // kRead.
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
    // Strict reading: text after the value, a repeated key, NaN or Infinity all fail to parse, and
    // nesting stops at 100 levels.
    builder["collectComments"] = false;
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
  // A root such as [1,2] gives "holds an array ([1,2]), not a JSON object".
  if (!root.isObject()) {
    reader.Problem("", "holds " + Described(root) + ", not a JSON object", fixAdvice,
                   kWholeFileEffect);
    return reading;
  }

  reading.state = SettingsFileState::kRead;
  // Each top key goes to the Reader. A member written both as "left": {"enabled": ...} and as
  // "left.enabled" is applied twice, and the key handled last decides it.
  for (const std::string& name : root.getMemberNames()) {
    reader.TopMember(name, root[name]);
  }
  return reading;
}

SettingsReading ReadSettingsFile(const std::string& path) {
  SettingsReading reading;
  reading.path = path;
  // An empty path reads as kMissing with no problem, like an absent file; path is set first so
  // that the result names it.
  if (path.empty()) {
    return reading;
  }
  std::string text;
  const os::Error error = os::ReadWholeFile(path, kMaxFileBytes, &text);
  if (error.kind == os::ErrorKind::kNotFound) {
    return reading;  // no file: every default, nothing to say
  }
  if (error) {
    reading.state = SettingsFileState::kUnreadable;
    reading.problems.push_back(UnreadableProblem(error));
    return reading;
  }
  // Checked before parsing so that such a file gets advice on saving as UTF-8 instead of a JSON
  // error about its zero bytes.
  if (IsUtf16(text)) {
    reading.state = SettingsFileState::kUnparsable;
    reading.problems.push_back(SettingsProblem{
        "", "is saved as UTF-16",
        "save it as UTF-8 (in Notepad: File, Save As, Encoding UTF-8), or delete the file",
        kWholeFileEffect});
    return reading;
  }
  SettingsReading parsed = ParseSettingsText(text);
  parsed.path = path;
  return parsed;
}

std::string SettingValueText(const Settings& settings, const SettingRow& row) {
  // The place is reached through a copy: the table's places are for writing.
  Settings copy = settings;
  const SettingPlace place = row.place(copy);
  // For example, tracking_loss_ms 500 gives "500", haptics gives "true" and a triple gives "[0, 0,
  // 0]".
  switch (row.type) {
    case SettingType::kTriple: return Triple(place.triple);
    case SettingType::kSwitch: return *place.flag ? "true" : "false";
    case SettingType::kMilliseconds: return os::Format("%u", static_cast<unsigned>(*place.number));
    case SettingType::kNumber: return Number(*place.real);
  }
  return std::string();
}

bool SameSetting(const Settings& a, const Settings& b, const SettingRow& row) {
  // Both are copied because a row's place needs a non-const Settings. Floats compare with ==, so a
  // 0 and a -0 count as the same.
  Settings first = a;
  Settings second = b;
  const SettingPlace x = row.place(first);
  const SettingPlace y = row.place(second);
  switch (row.type) {
    case SettingType::kTriple:
      return x.triple[0] == y.triple[0] && x.triple[1] == y.triple[1] && x.triple[2] == y.triple[2];
    case SettingType::kSwitch: return *x.flag == *y.flag;
    case SettingType::kMilliseconds: return *x.number == *y.number;
    case SettingType::kNumber: return *x.real == *y.real;
  }
  return true;
}

void CopySetting(const Settings& from, Settings& to, const SettingRow& row) {
  // Only `from` is copied, since it is const; `to` is written through its own place, and its other
  // members stay as they were.
  Settings source = from;
  const SettingPlace x = row.place(source);
  const SettingPlace y = row.place(to);
  switch (row.type) {
    case SettingType::kTriple:
      for (int i = 0; i < 3; ++i) {
        y.triple[i] = x.triple[i];
      }
      break;
    case SettingType::kSwitch: *y.flag = *x.flag; break;
    case SettingType::kMilliseconds: *y.number = *x.number; break;
    case SettingType::kNumber: *y.real = *x.real; break;
  }
}

std::string SettingsInForceLine(const Settings& settings) {
  // Rows appear in table order, each as name, space and value, with ", " between them.
  std::string line;
  for (const SettingRow& row : kSettingRows) {
    line +=
        std::string(line.empty() ? "" : ", ") + row.name + " " + SettingValueText(settings, row);
  }
  return line;
}

std::string SettingsExampleText() {
  // Writes each top name in TopNames order, a row as its default value and a group as a nested
  // object of its rows, e.g. "left": {"position_offset": [0, 0, 0], ...}. Commas go between items
  // but not after the last, so the text parses back as JSON.
  const Settings defaults;
  std::string text = "{\n";
  const std::vector<std::string_view> tops = TopNames();
  for (size_t t = 0; t < tops.size(); ++t) {
    const std::string top(tops[t]);
    text += "  \"" + top + "\": ";
    const int index = SettingIndex(top);
    if (index >= 0) {
      text += SettingValueText(defaults, kSettingRows[index]);
    } else {
      text += "{\n";
      const std::vector<int> rows = GroupRows(top);
      for (size_t r = 0; r < rows.size(); ++r) {
        const SettingRow& row = kSettingRows[rows[r]];
        text += "    \"" + std::string(InnerName(row)) + "\": " + SettingValueText(defaults, row) +
                (r + 1 < rows.size() ? ",\n" : "\n");
      }
      text += "  }";
    }
    text += t + 1 < tops.size() ? ",\n" : "\n";
  }
  return text + "}\n";
}

std::string ProblemLine(const std::string& path, const SettingsProblem& problem) {
  // "settings.json: swap_hands: is the number 1, not true or false; the default false is used"; a
  // whole-file problem has no member part.
  std::string line = path;
  if (!problem.member.empty()) {
    line += ": " + problem.member;
  }
  return line + ": " + problem.reason + "; " + problem.effect;
}

}  // namespace qiro
