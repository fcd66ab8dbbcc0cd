/*
 * Keeps no state between calls: a request is checked, the whole set of open ports is read from the
 * state file, changed in memory and written back only if the change made a difference. A failed
 * check or read ends the call before Write is reached, so the file stays as it was and error holds
 * the reason.
 */
#include "cFirewall.h"

#include "board/board.h"
#include "fwk/cFile.h"
#include "fwk/cHelper.h"

#include <sstream>

namespace linkward {

namespace {
const char* const kStateFile = "firewall";
} // namespace

bool cFirewall::Check(unsigned short port, const std::string& protocol, std::string& error) {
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

bool cFirewall::Read(Ports& ports, std::string& error) {
    ports.clear();
    if (!fwk::cFile::Exists(board::BoardDir() + "/" + kStateFile)) {
        return true;
    }
    std::string text;
    if (!board::ReadStateFile(kStateFile, text)) {
        error = "firewall state unreadable";
        return false;
    }
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        std::istringstream words(line);
        std::string protocol;
        std::string portText;
        std::string rest;
        unsigned int port = 0;
        std::string unused;
        // A line must hold exactly two words, so an empty line or a third word fails the whole
        // read. The port is parsed into a wider type and range-checked before the cast: 65558
        // would otherwise wrap to 22 and pass Check.
        if (!(words >> protocol >> portText) || (words >> rest) ||
            !fwk::cHelper::StringToNum(portText, port) || port > 65535 ||
            !Check(static_cast<unsigned short>(port), protocol, unused)) {
            error = "firewall state unreadable at line " + std::to_string(number);
            return false;
        }
        ports.insert({protocol, static_cast<unsigned short>(port)});
    }
    return true;
}

bool cFirewall::Write(const Ports& ports, std::string& error) {
    std::string text;
    for (const auto& port : ports) {
        text += port.first + " " + std::to_string(port.second) + "\n";
    }
    if (!board::WriteStateFile(kStateFile, text)) {
        error = "cannot write the firewall state";
        return false;
    }
    return true;
}

bool cFirewall::Open(unsigned short port, const std::string& protocol, std::string& error) {
    Ports ports;
    if (!Check(port, protocol, error) || !Read(ports, error)) {
        return false;
    }
    // insert reports false in second for a port already in the set; the call then succeeds without
    // writing the file.
    return !ports.insert({protocol, port}).second || Write(ports, error);
}

bool cFirewall::Close(unsigned short port, const std::string& protocol, std::string& error) {
    Ports ports;
    if (!Check(port, protocol, error) || !Read(ports, error)) {
        return false;
    }
    return ports.erase({protocol, port}) == 0 || Write(ports, error);
}

} // namespace linkward
