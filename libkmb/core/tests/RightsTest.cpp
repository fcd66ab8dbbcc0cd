// The rights file: rules by role, verb, path and method.
#include "fwktest/TempDir.h"
#include "kmb/cKmbRights.h"

#include <fstream>
#include <gtest/gtest.h>

namespace {

// One question put to the rules and the answer expected. The name must be unique, as it becomes
// part of the test name.
struct RightCase {
    const char* name;
    const char* role;
    const char* verb;
    const char* resource;
    // Empty for a request without a method.
    const char* method;
    bool allowed;
};

class RightsTest : public ::testing::TestWithParam<RightCase> {};

TEST_P(RightsTest, CoverWholeSegmentsAndChangesNeedARightToChange) {
    fwktest::TempDir dir;
    // The unnamed stream is destroyed at the end of this statement, which writes out and closes
    // the file before Load reads it. Roles are written in mixed case on purpose, since "service",
    // "SERVICE" and "Service" must all match.
    std::ofstream(dir.File("rights")) << "# role verb path\n"
                                         "service GET /pux/kmb/han\n"
                                         "SERVICE GET /pux/kmb/system\n"
                                         "EMT GET /pux/kmb/log/audit?method=clear\n"
                                         "ADMIN * /\n"
                                         "EMT PUT /pux\n"           // no such verb: left out
                                         "EMT GET pux/kmb\n"        // not a path: left out
                                         "EMT GET /pux/kmb extra\n" // too many words: left out
                                         "EMT GET /pux?method=\n"   // no method: left out
                                         "CLS DELETE /pux/kmb/cls/relays/swt/\n"
                                         "CLS POST /pux/kmb/cls\n";
    kmb::cKmbRights rights;
    rights.Load(dir.File("rights"));
    const RightCase& c = GetParam();
    EXPECT_EQ(c.allowed, rights.Allows(c.role, c.verb, c.resource, c.method));
}

// A rule covers its path and whole segments below it, so /pux/kmb/han covers han/a but not hanx. A
// rule path that ends in a slash covers only what is below, so t1 may be deleted but not the swt
// folder. A method such as reboot needs a right to change even when sent with GET: CLS holds POST
// on the path and passes, SERVICE holds only GET and does not. A rule with a named method grants
// that method alone. The star does not stretch to HEAD.
INSTANTIATE_TEST_SUITE_P(
    Cases, RightsTest,
    ::testing::Values(
        RightCase{"Path", "SERVICE", "GET", "/pux/kmb/han", "", true},
        RightCase{"Below", "Service", "GET", "/pux/kmb/han/a", "", true},
        RightCase{"NoWholeSegment", "SERVICE", "GET", "/pux/kmb/hanx", "", false},
        RightCase{"OtherVerb", "SERVICE", "POST", "/pux/kmb/han", "", false},
        RightCase{"Above", "SERVICE", "GET", "/pux/kmb", "", false},
        RightCase{"Any", "ADMIN", "DELETE", "/anything", "", true},
        RightCase{"LineLeftOut", "EMT", "GET", "/pux/kmb", "", false},
        RightCase{"DeleteBelow", "CLS", "DELETE", "/pux/kmb/cls/relays/swt/t1", "", true},
        RightCase{"DeleteFolderItself", "CLS", "DELETE", "/pux/kmb/cls/relays/swt", "", false},
        RightCase{"NoRule", "CONSUMER", "GET", "/", "", false},
        RightCase{"ReadingMethod", "SERVICE", "GET", "/pux/kmb/system", "status", true},
        RightCase{"ChangingMethodOnGet", "SERVICE", "GET", "/pux/kmb/system", "reboot", false},
        RightCase{"ChangingMethodWithPostRight", "CLS", "GET", "/pux/kmb/cls", "reboot", true},
        RightCase{"ChangingMethodWithAnyRight", "ADMIN", "GET", "/pux/kmb/system", "reboot", true},
        RightCase{"NamedMethod", "EMT", "GET", "/pux/kmb/log/audit", "clear", true},
        RightCase{"OnlyTheNamedMethod", "EMT", "GET", "/pux/kmb/log/audit", "read", false},
        RightCase{"NamedMethodOnlyWithItsVerb", "EMT", "POST", "/pux/kmb/log/audit", "clear",
                  false},
        RightCase{"VerbNotServed", "ADMIN", "HEAD", "/pux/kmb", "", false},
        RightCase{"VerbWithAnAtSign", "SERVICE", "GET@/pux/kmb/han/", "/pux/kmb/user", "",
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

// Without a file there are no rules, and without a rule everything is refused.
TEST(Rights, MissingFileAllowsNothing) {
    kmb::cKmbRights rights;
    rights.Load("/nonexistent/rights");
    // The ADMIN rule in the test above would allow this very request, so the refusal comes from
    // the missing file.
    EXPECT_FALSE(rights.Allows("ADMIN", "GET", "/", ""));
}

} // namespace
