#pragma once

#include <set>
#include <string>
#include <utility>

namespace linkward {

// The simulated board's firewall: the open ports, kept in the board's state file
// "firewall", one "<protocol> <port>" a line. Ports and protocol words come from
// clients, so they are checked before anything is written, and the file is only
// ever replaced whole.
class cFirewall {
public:
    // Ports 1 to 65535, protocol "tcp" or "udp"; otherwise false with the reason.
    static bool Check(unsigned short port, const std::string& protocol, std::string& error);

    // Opening an open port and closing a closed one change nothing and succeed.
    bool Open(unsigned short port, const std::string& protocol, std::string& error);
    bool Close(unsigned short port, const std::string& protocol, std::string& error);

private:
    using Ports = std::set<std::pair<std::string, unsigned short>>;
    // False, with the reason, for a state file that does not read as open ports:
    // then nothing is changed, so nothing of it is lost.
    static bool Read(Ports& ports, std::string& error);
    static bool Write(const Ports& ports, std::string& error);
};

} // namespace linkward
