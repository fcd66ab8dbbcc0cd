/*
 * Decides whether a role may use a verb on a resource, from a text file with one rule of role,
 * verb and path per line. Load parses the file into m_rules, and Allows searches them for a first
 * match; there are no denying rules, so their order does not matter. Without a matching rule the
 * answer is no, which also holds before Load or after loading a file that cannot be opened.
 */
#include "kmb/cKmbRights.h"

#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "syskit/sysk.h"

#include <algorithm>
#include <fstream>
#include <sstream>

namespace kmb {

namespace {
// A rights file is a handful of lines; a longer one is not ours.
constexpr std::size_t kMaxRules = 1000;
const char* const kMethodMark = "?method=";

// The methods that only read on GET; every other method of a GET changes state.
const char* const kReadingMethods[] = {"relay-status-all", "relay-switch-all", "frequency",
                                       "rm1",              "testbutton",       "magsensor",
                                       "time",             "status",           "config",
                                       "update",           "read"};

bool Covers(const std::string& rule, const std::string& path) {
    if (rule == "/" || rule == path) {
        return true;
    }
    // Whole segments only: "/pux/kmb/han" covers "/pux/kmb/han/a", not "/pux/kmb/hanx".
    return path.size() > rule.size() && path.compare(0, rule.size(), rule) == 0 &&
           (rule.back() == '/' || path[rule.size()] == '/');
}
} // namespace

std::string cKmbRights::BoxFile() {
    return fwk::fwkProperties().GetStringForKey("flowhost.rights",
                                                sysk::GetSystemDir(2) + "/flowhost-rights");
}

bool cKmbRights::IsServedVerb(const std::string& verb) {
    return verb == "GET" || verb == "POST" || verb == "DELETE";
}

// The comparison is exact, case included. A name that is not in the list counts as changing state,
// so a new reading method must be added there before a plain GET rule admits it.
bool cKmbRights::IsReadingMethod(const std::string& method) {
    return std::find(std::begin(kReadingMethods), std::end(kReadingMethods), method) !=
           std::end(kReadingMethods);
}

void cKmbRights::Load(const std::string& path) {
    m_rules.clear();
    std::ifstream file(path);
    std::string line;
    int number = 0;
    // The limit counts stored rules, not lines: comments, blank lines and rejected rules do not
    // use it up.
    while (std::getline(file, line) && m_rules.size() < kMaxRules) {
        ++number;
        const std::size_t comment = line.find('#');
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        Rule rule;
        std::string extra;
        if (!(words >> rule.role)) {
            continue;
        }
        // Exactly three words make a rule; a fourth one makes the line invalid.
        bool valid = static_cast<bool>(words >> rule.verb >> rule.path) && !(words >> extra);
        // "/pux/kmb/cls?method=reset" becomes the path "/pux/kmb/cls" and the method "reset". An
        // empty name after the mark is refused, as it would otherwise pass for a rule without a
        // method.
        const std::size_t mark = rule.path.find(kMethodMark);
        if (mark != std::string::npos) {
            rule.method = rule.path.substr(mark + std::string(kMethodMark).size());
            rule.path.erase(mark);
            valid = valid && !rule.method.empty();
        }
        // A '?' still in the path means some other query, which Allows could not match.
        if (!valid || rule.path.empty() || rule.path[0] != '/' ||
            rule.path.find('?') != std::string::npos ||
            (!IsServedVerb(rule.verb) && rule.verb != "*")) {
            FWK_TRACE("KMB", "301", 1, "rights line " + std::to_string(number) + " left out", path);
            continue;
        }
        rule.role = fwk::cHelper::StringToUpper(rule.role);
        m_rules.push_back(rule);
    }
}

bool cKmbRights::Allows(const std::string& role, const std::string& verb,
                        const std::string& resource, const std::string& method) const {
    if (!IsServedVerb(verb)) {
        return false;
    }
    // A GET that changes state needs what a POST needs.
    const std::string needed =
        verb == "GET" && !method.empty() && !IsReadingMethod(method) ? "POST" : verb;
    const std::string upper = fwk::cHelper::StringToUpper(role);
    for (const Rule& rule : m_rules) {
        if (rule.role != upper || !Covers(rule.path, resource)) {
            continue;
        }
        // A rule that names a method is compared with the real verb, so "GET /a?method=reset"
        // admits that GET although a plain "GET /a" does not.
        if (!rule.method.empty() ? rule.method == method && (rule.verb == "*" || rule.verb == verb)
                                 : rule.verb == "*" || rule.verb == needed) {
            return true;
        }
    }
    return false;
}

} // namespace kmb
