#pragma once

#include <string>
#include <vector>

namespace flowhost {

// Which role may use which verb on which resources. One rule a line:
// "<ROLE> <VERB> <path>", where VERB is GET, POST, DELETE or "*" (any) and the rule
// covers the path itself and everything below it ("/" covers every resource); "#"
// starts a comment. Roles compare without letter case. A role without a rule may
// do nothing.
class cRightsFile {
public:
    // Reads the file; without one no role has a right. A line that cannot be read is
    // left out and traced.
    void Load(const std::string& path);
    bool Allows(const std::string& role, const std::string& verb,
                const std::string& resource) const;

private:
    struct Rule {
        std::string role;
        std::string verb;
        std::string path;
    };
    std::vector<Rule> m_rules;
};

} // namespace flowhost
