/*
 * Holds the firewall rules as text and changes them by reading all of them into two sets, altering
 * a set and writing the whole file again. Arguments are checked before the file is read, and a
 * read that fails ends the operation without a write. The same port check serves arguments and
 * stored lines, so a line is accepted only if it could have been opened here. Requests that would
 * change nothing succeed without writing.
 */
#include "board/firewall.h"

#include "board/board.h"
#include "board/names.h"
#include "fwk/cFile.h"
#include "fwk/cHelper.h"

#include <set>
#include <sstream>
#include <utility>

namespace board {

namespace {
const char* const kStateFile = "firewall";

// Sets make duplicate lines collapse into one rule and give the written file a fixed order: ports
// by protocol and number, then blocked devices.
struct Rules {
    std::set<std::pair<std::string, unsigned short>> ports;
    std::set<std::string> blocked;
};

bool CheckPort(unsigned short port, const std::string& protocol, std::string& error) {
    if (port == 0) {
        error = "invalid port 0";
        return false;
    }
    if (protocol != "tcp" && protocol != "udp") {
        error = "invalid protocol '" + protocol + "'";
        return false;
    }
    return true;
}

bool ReadLine(const std::string& line, Rules& rules) {
    std::istringstream words(line);
    std::string first;
    std::string second;
    std::string rest;
    // A rule is exactly two words, so an empty line or a third word makes the line invalid.
    if (!(words >> first >> second) || (words >> rest)) {
        return false;
    }
    if (first == "block") {
        // The name is inserted before it is checked; that does no harm because callers discard the
        // rules when reading fails.
        rules.blocked.insert(second);
        return IsDeviceName(second);
    }
    unsigned int port = 0;
    std::string unused;
    // The number is read into a wider type and its range checked before the cast: 70000 is refused
    // here, whereas a cast alone would turn it into port 4464.
    if (!fwk::cHelper::StringToNum(second, port) || port > 65535 ||
        !CheckPort(static_cast<unsigned short>(port), first, unused)) {
        return false;
    }
    rules.ports.insert({first, static_cast<unsigned short>(port)});
    return true;
}

// False, with the reason, for a state file that does not read as rules: then
// nothing is changed, so nothing of it is lost.
bool Read(Rules& rules, std::string& error) {
    // No file means no rules yet, which is a success with both sets left empty.
    if (!fwk::cFile::Exists(BoardDir() + "/" + kStateFile)) {
        return true;
    }
    std::string text;
    if (!ReadStateFile(kStateFile, text)) {
        error = "firewall state unreadable";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    // Lines are counted from 1, so the message names the line as an editor shows it.
    for (int number = 1; std::getline(lines, line); ++number) {
        if (!ReadLine(line, rules)) {
            error = "firewall state unreadable at line " + std::to_string(number);
            return false;
        }
    }
    return true;
}

bool Write(const Rules& rules, std::string& error) {
    std::string text;
    for (const auto& port : rules.ports) {
        text += port.first + " " + std::to_string(port.second) + "\n";
    }
    for (const std::string& device : rules.blocked) {
        text += "block " + device + "\n";
    }
    if (!WriteStateFile(kStateFile, text)) {
        error = "cannot write the firewall state";
        return false;
    }
    return true;
}
} // namespace

bool IPTablesOpenPort(const std::string& /*device*/, unsigned short port,
                      const std::string& protocol, std::string& message) {
    Rules rules;
    if (!CheckPort(port, protocol, message) || !Read(rules, message)) {
        return false;
    }
    // The insert reports false for a port that is already open; the function then returns true
    // without writing. Only a new rule reaches Write, whose result decides.
    return !rules.ports.insert({protocol, port}).second || Write(rules, message);
}

bool IPTablesClosePort(const std::string& /*device*/, unsigned short port,
                       const std::string& protocol, std::string& message) {
    Rules rules;
    if (!CheckPort(port, protocol, message) || !Read(rules, message)) {
        return false;
    }
    // Erase returns the number of rules removed, so 0 means the port was closed already and no
    // write is needed.
    return rules.ports.erase({protocol, port}) == 0 || Write(rules, message);
}

int IPTablesBlockInputDevice(const std::string& device) {
    Rules rules;
    std::string error;
    if (!IsDeviceName(device) || !Read(rules, error)) {
        return -1;
    }
    // The conditional applies to the whole "or": an already blocked device or a successful write
    // gives 0, a failed write -1.
    return !rules.blocked.insert(device).second || Write(rules, error) ? 0 : -1;
}

int IPTablesFlush() {
    std::string error;
    // Writes an empty rule set, which drops blocked devices as well as ports and leaves an empty
    // file.
    return Write(Rules{}, error) ? 0 : -1;
}

int IPTablesCloseAllPorts() {
    Rules rules;
    std::string error;
    if (!Read(rules, error)) {
        return -1;
    }
    if (rules.ports.empty()) {
        return 0;
    }
    // Only the ports are cleared; the blocked devices just read are written back.
    rules.ports.clear();
    return Write(rules, error) ? 0 : -1;
}

} // namespace board
