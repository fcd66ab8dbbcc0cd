#pragma once

#include <string>
#include <vector>

namespace kmb {

// Which role may do what on the resources: the rights file of the processor's host,
// which the HAN manager reads as well to refuse a request before its body is read.
// One rule a line: "<ROLE> <VERB> <path>[?method=<name>]", where VERB is GET, POST,
// DELETE or "*" (any). A rule covers the path itself and everything below it ("/"
// covers every resource); "#" starts a comment; roles compare without letter case; a
// role without a rule may do nothing.
//
// A method that changes state (the system's reboot, the log's clear, the security
// module's challenge and request, and every method on POST or DELETE) needs a rule
// that allows a change, whatever the verb of the request: a rule without a method
// allows a GET of a changing method only when it allows POST too ("*" or POST); a
// rule that names a method allows that method, with its verb, and nothing else. A
// GET-only rule thus allows only the methods that read.
class cKmbRights {
public:
    // The box's rights file: the property "flowhost.rights", by default
    // "flowhost-rights" in the configuration folder.
    static std::string BoxFile();
    // Reads the file; without one no role has a right. A line that cannot be read is
    // left out and traced.
    void Load(const std::string& path);
    // `method` is the request's query method, empty without one.
    bool Allows(const std::string& role, const std::string& verb, const std::string& resource,
                const std::string& method) const;

    // The verbs the resources serve; a request with any other is refused before any
    // right is looked at.
    static bool IsServedVerb(const std::string& verb);
    // Whether a method only reads when asked with GET.
    static bool IsReadingMethod(const std::string& method);

private:
    struct Rule {
        std::string role;
        std::string verb;
        std::string path;
        std::string method;
    };
    std::vector<Rule> m_rules;
};

} // namespace kmb
