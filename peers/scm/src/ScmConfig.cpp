/*
 * Turns the manager's configuration text into settings and a process list, one line at a time.
 * Each line loses its comment, is split at blanks and only then has its variables replaced, so a
 * value holding a blank or "#" stays within its word. The first line that fits no setting ends the
 * parse with its number in the error; what earlier lines set stays in the object.
 */
#include "ScmConfig.h"

#include "fwk/cHelper.h"

#include <cctype>
#include <sstream>

namespace scm {

namespace {
// Replaces every "${key}" of a word; false for an unknown or unclosed key.
bool Expand(const std::string& word, const std::map<std::string, std::string>& variables, std::string& out,
            std::string& error) {
    out.clear();
    std::size_t at = 0;
    while (at < word.size()) {
        const std::size_t open = word.find("${", at);
        if (open == std::string::npos) {
            out.append(word, at, std::string::npos);
            break;
        }
        // Searched from the opening, so a "}" earlier in the word is plain text. In "x${a}y" open
        // is 1 and close is 4, the key has 4 - 1 - 2 = 1 character, and the scan resumes at 5.
        const std::size_t close = word.find('}', open);
        if (close == std::string::npos) {
            error = "unclosed ${ in " + word;
            return false;
        }
        const std::string key = word.substr(open + 2, close - open - 2);
        auto value = variables.find(key);
        if (value == variables.end()) {
            error = "unknown variable " + key;
            return false;
        }
        out.append(word, at, open - at);
        // The value is not scanned again: a "${" inside it is copied as it stands.
        out += value->second;
        at = close + 1;
    }
    return true;
}

// A name the shell would take: a letter or "_", then letters, digits and "_".
bool IsVariableName(const std::string& name) {
    if (name.empty() || std::isdigit(static_cast<unsigned char>(name[0])) != 0) {
        return false;
    }
    for (const char c : name) {
        if (std::isalnum(static_cast<unsigned char>(c)) == 0 && c != '_') {
            return false;
        }
    }
    return true;
}
} // namespace

bool ScmConfig::Parse(const std::string& text, const std::map<std::string, std::string>& variables,
                      std::string& error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        ++number;
        const std::size_t comment = line.find('#');
        // Without a "#" the position is npos, and substr takes the whole line.
        std::istringstream words(line.substr(0, comment));
        std::vector<std::string> parts;
        std::string word;
        while (words >> word) {
            std::string expanded;
            if (!Expand(word, variables, expanded, error)) {
                error = "line " + std::to_string(number) + ": " + error;
                return false;
            }
            parts.push_back(expanded);
        }
        if (parts.empty()) {
            continue;
        }
        if (parts[0] == "runlevels" && parts.size() == 2 && fwk::cHelper::StringToNum(parts[1], runLevels) &&
            runLevels > 0 && runLevels <= 100) {
            continue;
        }
        unsigned cpuNumber = 0;
        if (parts[0] == "cpu" && parts.size() == 2 &&
            (parts[1] == "any" || parts[1] == "here" ||
             (fwk::cHelper::StringToNum(parts[1], cpuNumber) && cpuNumber < 1024))) {
            cpu = parts[1];
            continue;
        }
        if (parts[0] == "environment" && parts.size() == 3 && IsVariableName(parts[1])) {
            environment.emplace_back(parts[1], parts[2]);
            continue;
        }
        // Three words suffice: a process may have no arguments, and begin() + 3 is then end().
        if (parts[0] == "process" && parts.size() >= 3) {
            for (const ProcessSpec& known : processes) {
                if (known.name == parts[1]) {
                    error = "line " + std::to_string(number) + ": process " + parts[1] + " named twice";
                    return false;
                }
            }
            ProcessSpec spec{parts[1], parts[2], std::vector<std::string>(parts.begin() + 3, parts.end()), ""};
            // i + 1 is compared rather than size() - 1, which would wrap for an empty list. An
            // option in last place has no value and is passed over; "-log.sap a -log.sap b" leaves
            // b.
            for (std::size_t i = 0; i + 1 < spec.arguments.size(); ++i) {
                if (spec.arguments[i] == "-" + spec.name + ".sap") {
                    spec.sap = spec.arguments[i + 1];
                }
            }
            processes.push_back(spec);
            continue;
        }
        // A known word with a wrong count or a value out of range also lands here. The line is
        // quoted as written, before its variables were replaced.
        error = "line " + std::to_string(number) + ": cannot read \"" + line + "\"";
        return false;
    }
    return true;
}

std::string ScmConfig::SettingsText() const {
    std::string text = "runlevels " + std::to_string(runLevels) + "\ncpu " + cpu + "\n";
    // Order is kept, since the later of two lines for one name wins.
    for (const auto& [name, value] : environment) {
        text += "environment " + name + " " + value + "\n";
    }
    return text;
}

} // namespace scm
