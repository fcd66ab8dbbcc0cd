#pragma once

#include <map>
#include <string>

namespace peertest {

// A configuration for the service control manager in a test: the box's own
// configuration file read with `variables`, keeping only the processes named in
// `added`, each line followed by the arguments given there (the test's ports and
// files), and the box's run levels.
struct BoxConf {
    std::string text;
    int runLevels = 0;
};

// False with the reason when the file cannot be read or parsed, or names a process
// of `added` nowhere.
bool SelectFromBoxConf(const std::string& boxConfPath,
                       const std::map<std::string, std::string>& variables,
                       const std::map<std::string, std::string>& added, BoxConf& conf,
                       std::string& error);

} // namespace peertest
