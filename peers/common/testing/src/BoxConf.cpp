/*
 * Cuts the box's configuration down to what one test needs. The file is parsed with the variables
 * filled in, then written out again as text: first the settings, then one line for each process
 * the test asked for, with the test's arguments at its end.
 */
#include "peertest/BoxConf.h"

#include "ScmConfig.h"

#include "fwk/cBusKey.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"

namespace peertest {

bool SelectFromBoxConf(const std::string& boxConfPath,
                       const std::map<std::string, std::string>& variables,
                       const std::map<std::string, std::string>& added, BoxConf& conf,
                       std::string& error) {
    fwk::cData boxConf;
    if (!fwk::cFile::ReadAll(boxConfPath, boxConf)) {
        error = "cannot read " + boxConfPath;
        return false;
    }
    // As the manager does: every level is traced unless the caller says otherwise, and
    // the bus key is where the properties put it.
    std::map<std::string, std::string> withDefaults = variables;
    // emplace leaves an existing key alone, so a value from the caller wins over these defaults.
    withDefaults.emplace("trace.levels", "0,1,2");
    withDefaults.emplace("bus.key-file", fwk::cBusKey::Path());
    scm::ScmConfig config;
    if (!config.Parse(boxConf.ToByteString(), withDefaults, error)) {
        return false;
    }
    conf.runLevels = config.runLevels;
    conf.text = config.SettingsText();
    std::size_t found = 0;
    for (const scm::ProcessSpec& process : config.processes) {
        auto extra = added.find(process.name);
        if (extra == added.end()) {
            continue;
        }
        ++found;
        conf.text += "process " + process.name + " " + process.program;
        for (const std::string& argument : process.arguments) {
            conf.text += " " + argument;
        }
        conf.text += " " + extra->second + "\n";
    }
    // Three names asked for but two lines matched means one name is missing. conf is already
    // filled by then, so callers must not use it after false.
    if (found != added.size()) {
        error = "a process asked for is not in " + boxConfPath;
        return false;
    }
    return true;
}

} // namespace peertest
