#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace scm {

// One process the manager starts.
struct ProcessSpec {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    // Its access point when its arguments give one ("-<name>.sap <address:port>", the
    // last one counting, as for the process itself); empty otherwise.
    std::string sap;
};

// The manager's configuration file: lines of words separated by blanks; "#" starts
// a comment. "runlevels <n>" gives the highest run level (default 20);
// "process <name> <program> <argument>..." adds a process, started in file order;
// "cpu <n>" binds the manager and every process it starts to CPU n, "cpu here" to the
// CPU the manager starts on, "cpu any" (the default) lets the kernel place them;
// "environment <name> <value>" sets a variable of the manager's environment, which every
// process it starts inherits.
// "${key}" in a word stands for the value of that key in `variables`. The manager
// checks the access point a process line gives ("-<name>.sap") before it starts the box.
struct ScmConfig {
    int runLevels = 20;
    // "any", "here" or a CPU number below 1024.
    std::string cpu = "any";
    // In file order; a later line for the same name wins.
    std::vector<std::pair<std::string, std::string>> environment;
    std::vector<ProcessSpec> processes;

    // False with a reason naming the line for anything it cannot read.
    bool Parse(const std::string& text, const std::map<std::string, std::string>& variables, std::string& error);
    // The lines of every setting but the processes, as Parse reads them back.
    std::string SettingsText() const;
};

} // namespace scm
