#include "registry_text.h"

#include <json/json.h>

#include <exception>

namespace waymark {

namespace {

// asString() throws for arrays and objects; they become empty entries.
std::string ElementText(const Json::Value& element) {
  if (element.isArray() || element.isObject()) {
    return std::string();
  }
  return element.asString();
}

// The array member `name` of an object, or nothing when it is missing or no
// array (then `notArrays` names it where the caller reports such members).
std::optional<std::vector<std::string>> ReadList(const Json::Value& root, const char* name,
                                                 std::vector<std::string>* notArrays) {
  if (!root.isMember(name)) {
    return std::nullopt;
  }
  const Json::Value& member = root[name];
  if (!member.isArray()) {
    if (notArrays != nullptr) {
      notArrays->push_back(name);
    }
    return std::nullopt;
  }
  std::vector<std::string> list;
  list.reserve(member.size());
  for (Json::ArrayIndex i = 0; i < member.size(); ++i) {
    list.push_back(ElementText(member[i]));
  }
  return list;
}

}  // namespace

RegistryTextOutcome ParseRegistryText(const std::string& text, RegistryLists* lists,
                                      std::string* report) {
  *lists = RegistryLists();
  report->clear();
  // jsoncpp's Reader takes the mark for a syntax error at line 1, column 1.
  const std::string mark = kByteOrderMark;
  lists->byteOrderMark = text.compare(0, mark.size(), mark) == 0;
  const size_t start = lists->byteOrderMark ? mark.size() : 0;
  Json::Reader reader;
  Json::Value root;
  bool parsed = false;
  try {
    parsed = reader.parse(text.data() + start, text.data() + text.size(), root, true);
    if (!parsed) {
      *report = reader.getFormattedErrorMessages();
    }
  } catch (const std::exception& error) {
    *report = std::string(error.what()) + "\n";
  }
  if (!parsed) {
    return RegistryTextOutcome::kUnparsable;
  }
  if (root.isNull()) {
    return RegistryTextOutcome::kNull;
  }
  if (!root.isObject()) {
    return RegistryTextOutcome::kNotAnObject;
  }
  for (size_t i = 0; i < kListCount; ++i) {
    lists->of[i] = ReadList(root, kRegistryLists[i].member,
                            kRegistryLists[i].toldIfNoArray ? &lists->notArrays : nullptr);
  }
  return RegistryTextOutcome::kParsed;
}

}  // namespace waymark
