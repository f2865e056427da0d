// The one reader of registry text, as waymark and the simulated host use it.
#include "registry_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace waymark {

namespace {

using List = std::vector<std::string>;

// Entries of runtime that are not strings ([ 1 ] and {}) stay in the list as empty strings, in
// their places. A key whose value is null, a number or a string gets no list.
TEST(ParseRegistryText, TakesEachListThatIsAnArrayAndNamesTheOthers) {
  RegistryLists lists;
  std::string report;
  ASSERT_EQ(ParseRegistryText("{ \"runtime\": [ \"C:\\\\VR\", [ 1 ], {} ], \"config\": null,\n"
                              "  \"log\": 5, \"external_drivers\": \"D:\\\\one\" }",
                              &lists, &report),
            RegistryTextOutcome::kParsed);
  ASSERT_TRUE(lists.of[kRuntimeList].has_value());
  EXPECT_EQ(*lists.of[kRuntimeList], (List{"C:\\VR", "", ""}));
  EXPECT_FALSE(lists.of[kConfigList].has_value());
  EXPECT_FALSE(lists.of[kLogList].has_value());
  EXPECT_FALSE(lists.of[kDriverList].has_value());
  // config and log are named here in that order.
  EXPECT_EQ(lists.notArrays, (List{"config", "log"}));
  EXPECT_EQ(report, "");
}

TEST(ParseRegistryText, TellsEachKindOfTextApart) {
  // 1200 unclosed brackets nest far deeper than any registry; the parser must turn this down with
  // a report rather than recurse through it.
  const std::string tooDeep = "{ \"external_drivers\": " + std::string(1200, '[');
  const struct {
    std::string text;
    RegistryTextOutcome outcome;
    bool reported;
  } cases[] = {
      {"{ \"external_drivers\": [ \"D:\\\\x\" ] }", RegistryTextOutcome::kParsed, false},
      {"null", RegistryTextOutcome::kNull, false},
      {"[ 1 ]", RegistryTextOutcome::kNotAnObject, false},
      {"42", RegistryTextOutcome::kNotAnObject, false},
      {"{ \"runtime\": [ ", RegistryTextOutcome::kUnparsable, true},
      {tooDeep, RegistryTextOutcome::kUnparsable, true},
  };
  for (const auto& c : cases) {
    RegistryLists lists;
    // The report starts non-empty, so the cases expecting no report show that the parser clears
    // it, and not just that it leaves it alone.
    std::string report = "left over";
    EXPECT_EQ(ParseRegistryText(c.text, &lists, &report), c.outcome) << c.text.substr(0, 40);
    EXPECT_EQ(!report.empty(), c.reported) << c.text.substr(0, 40) << ": " << report;
  }
}

}  // namespace

}  // namespace waymark
