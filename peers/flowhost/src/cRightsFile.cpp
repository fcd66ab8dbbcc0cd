/*
 * Holds the list of rights and answers whether a role may use a verb on a resource. Load fills the
 * list from text, one rule a line, and Allows searches it through Covers. Rules only grant, so
 * their order does not matter and whatever no rule matches is refused. A file that cannot be
 * opened yields no lines, which leaves the list empty and refuses everyone.
 */
#include "cRightsFile.h"

#include "fwk/cHelper.h"
#include "fwk/cTracepoint.h"

#include <fstream>
#include <sstream>

namespace flowhost {

namespace {
// A rights file is a handful of lines; a longer one is not ours.
constexpr std::size_t kMaxRules = 1000;

// The rule must not be empty, since back() is called on it; Load keeps only paths that start with
// '/'.
bool Covers(const std::string& rule, const std::string& path) {
    if (rule == "/" || rule == path) {
        return true;
    }
    // Whole segments only: "/pux/kmb/han" covers "/pux/kmb/han/a", not "/pux/kmb/hanx".
    return path.size() > rule.size() && path.compare(0, rule.size(), rule) == 0 &&
           (rule.back() == '/' || path[rule.size()] == '/');
}
} // namespace

void cRightsFile::Load(const std::string& path) {
    m_rules.clear();
    std::ifstream file(path);
    std::string line;
    int number = 0;
    while (std::getline(file, line) && m_rules.size() < kMaxRules) {
        ++number;
        const std::size_t comment = line.find('#');
        if (comment != std::string::npos) {
            line.erase(comment);
        }
        std::istringstream words(line);
        Rule rule;
        std::string extra;
        // Blank lines and lines with only a comment end here, without a trace.
        if (!(words >> rule.role)) {
            continue;
        }
        if (!(words >> rule.verb >> rule.path) || (words >> extra) || rule.path.empty() ||
            rule.path[0] != '/' ||
            (rule.verb != "GET" && rule.verb != "POST" && rule.verb != "DELETE" &&
             rule.verb != "*")) {
            FWK_TRACE("FLOWHOST", "002", 1, "rights line " + std::to_string(number) + " left out",
                      path);
            continue;
        }
        // Stored in upper case because Allows compares against the upper-cased role.
        rule.role = fwk::cHelper::StringToUpper(rule.role);
        m_rules.push_back(rule);
    }
}

bool cRightsFile::Allows(const std::string& role, const std::string& verb,
                         const std::string& resource) const {
    const std::string upper = fwk::cHelper::StringToUpper(role);
    for (const Rule& rule : m_rules) {
        if (rule.role == upper && (rule.verb == "*" || rule.verb == verb) &&
            Covers(rule.path, resource)) {
            return true;
        }
    }
    return false;
}

} // namespace flowhost
