/*
 * Checks how a rights file is parsed and matched against a role, a verb and a resource path. Every
 * parameterised case writes the same small file, loads it and asks one question, so the table of
 * cases at the end reads as the list of matching rules. Faulty lines are mixed in to show that
 * they grant nothing and do not stop the lines after them from being read.
 */
#include "cRightsFile.h"

#include "fwktest/TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

struct RightCase {
    const char* role;
    const char* verb;
    const char* resource;
    bool allowed;
};

class RightsFileTest : public ::testing::TestWithParam<RightCase> {};

TEST_P(RightsFileTest, RulesCoverWholeSegments) {
    fwktest::TempDir dir;
    // The stream is a temporary and closes at the end of this statement, so the whole text is on
    // file before Load reads it.
    std::ofstream(dir.File("rights")) << "# role verb path\n"
                                         "service GET /pux/kmb/han\n"
                                         "ADMIN * /\n"
                                         "EMT PUT /pux\n"           // no such verb: left out
                                         "EMT GET pux/kmb\n"        // not a path: left out
                                         "EMT GET /pux/kmb extra\n" // too many words: left out
                                         "CLS DELETE /pux/kmb/cls/relays/swt/\n";
    flowhost::cRightsFile rights;
    rights.Load(dir.File("rights"));
    const RightCase& c = GetParam();
    EXPECT_EQ(c.allowed, rights.Allows(c.role, c.verb, c.resource));
}

// A path covers itself and what lies below it by whole segments: /pux/kmb/han allows
// /pux/kmb/han/a but not /pux/kmb/hanx. The slash at the end of the CLS rule leaves out the folder
// itself, so swt/t1 passes and swt does not. Role names match in any case, and a role without a
// rule, such as CONSUMER, is refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightsFileTest,
    ::testing::Values(RightCase{"SERVICE", "GET", "/pux/kmb/han", true},
                      RightCase{"Service", "GET", "/pux/kmb/han/a", true},
                      RightCase{"SERVICE", "GET", "/pux/kmb/hanx", false},
                      RightCase{"SERVICE", "POST", "/pux/kmb/han", false},
                      RightCase{"SERVICE", "GET", "/pux/kmb", false},
                      RightCase{"ADMIN", "DELETE", "/anything", true},
                      RightCase{"EMT", "GET", "/pux/kmb", false},
                      RightCase{"CLS", "DELETE", "/pux/kmb/cls/relays/swt/t1", true},
                      RightCase{"CLS", "DELETE", "/pux/kmb/cls/relays/swt", false},
                      RightCase{"CONSUMER", "GET", "/", false}));

TEST(RightsFile, MissingFileAllowsNothing) {
    flowhost::cRightsFile rights;
    rights.Load("/nonexistent/rights");
    // Without a file even ADMIN has no rights: there is no built-in rule to fall back on.
    EXPECT_FALSE(rights.Allows("ADMIN", "GET", "/"));
}

} // namespace
