// Registry text into lists: the one reader of the path registry's JSON, used
// by waymark's PathRegistry and by the simulated host alike, so that a fix to
// how the text is read (such as the nesting guard below) reaches both.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace waymark {

// The document's member names, once for the reader here and the writer
// (PathRegistry::ToText).
constexpr const char* kRuntimeMember = "runtime";
constexpr const char* kConfigMember = "config";
constexpr const char* kLogMember = "log";
constexpr const char* kExternalDriversMember = "external_drivers";
constexpr const char* kJsonIdMember = "jsonid";
constexpr const char* kVersionMember = "version";

// The four lists of a registry document. A list is empty-optional when its
// member is missing or is not an array; the caller then keeps what it had.
struct RegistryLists {
  std::optional<std::vector<std::string>> runtime;
  std::optional<std::vector<std::string>> config;
  std::optional<std::vector<std::string>> log;
  std::optional<std::vector<std::string>> externalDrivers;
  // "runtime", "config" or "log" when that member is present but no array
  // (waymark reports those; a non-array driver list is passed over quietly).
  std::vector<std::string> notArrays;
};

enum class RegistryTextOutcome {
  kParsed,       // an object: the lists hold what it names
  kNull,         // the document is just null: no lists at all
  kUnparsable,   // not JSON, or nested deeper than the reader's limit
  kNotAnObject,  // JSON, but the top-level value is neither object nor null
};

// Reads registry text. Never ends the program: jsoncpp throws when arrays or
// objects nest more than 1000 deep, and that is reported as kUnparsable.
// `report` receives jsoncpp's message for kUnparsable (it may span lines and
// ends with a line end).
RegistryTextOutcome ParseRegistryText(const std::string& text, RegistryLists* lists,
                                      std::string* report);

}  // namespace waymark
