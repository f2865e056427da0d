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
  Json::Reader reader;
  Json::Value root;
  bool parsed = false;
  try {
    parsed = reader.parse(text, root, true);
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
  lists->runtime = ReadList(root, kRuntimeMember, &lists->notArrays);
  lists->config = ReadList(root, kConfigMember, &lists->notArrays);
  lists->log = ReadList(root, kLogMember, &lists->notArrays);
  lists->externalDrivers = ReadList(root, kExternalDriversMember, nullptr);
  return RegistryTextOutcome::kParsed;
}

}  // namespace waymark
