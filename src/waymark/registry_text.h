// Registry text into lists: the one reader of the path registry's JSON, used
// by waymark's PathRegistry and by the simulated host alike, so that a fix to
// how the text is read (such as the nesting guard below) reaches both.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace waymark {

// The registry's four lists, named once here for the reader below, the
// writer (PathRegistry::ToText) and every loop over them.
enum RegistryList : size_t { kRuntimeList, kConfigList, kLogList, kDriverList, kListCount };
struct RegistryListName {
  const char* member;  // the document's member
  bool toldIfNoArray;  // waymark reports the member when it is no array
};
// A non-array driver list is passed over quietly, as the VR runtime does.
constexpr RegistryListName kRegistryLists[kListCount] = {
    {"runtime", true}, {"config", true}, {"log", true}, {"external_drivers", false}};
constexpr const char* kJsonIdMember = "jsonid";
constexpr const char* kVersionMember = "version";

// UTF-8's byte-order mark, which some editors put at the start of a file.
constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

// The four lists of a registry document, indexed by RegistryList. A list is
// empty-optional when its member is missing or is not an array; the caller
// then keeps what it had.
struct RegistryLists {
  std::array<std::optional<std::vector<std::string>>, kListCount> of;
  // The members that are present but no array and toldIfNoArray.
  std::vector<std::string> notArrays;
  // The text began with a byte-order mark (read past, not part of the JSON).
  bool byteOrderMark = false;
};

enum class RegistryTextOutcome {
  kParsed,       // an object: the lists hold what it names
  kNull,         // the document is just null: no lists at all
  kUnparsable,   // not JSON, or nested deeper than the reader's limit
  kNotAnObject,  // JSON, but the top-level value is neither object nor null
};

// Reads registry text, past a byte-order mark at its start. Never ends the
// program: jsoncpp throws when arrays or objects nest more than 1000 deep,
// and that is reported as kUnparsable. `report` receives jsoncpp's message
// for kUnparsable (it may span lines and ends with a line end).
RegistryTextOutcome ParseRegistryText(const std::string& text, RegistryLists* lists,
                                      std::string* report);

}  // namespace waymark
