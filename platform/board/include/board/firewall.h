#pragma once

#include <string>

// The board's firewall: the state file "firewall", one rule a line: "<protocol>
// <port>" for an open port (on every device), "block <device>" for a device whose
// input is blocked. Ports, protocol words and devices come from outside, so they are
// checked before anything is written, and the file is only ever replaced whole; a
// file that does not read as rules is left as it is.
namespace board {

// Ports 1 to 65535, protocol "tcp" or "udp". Opening an open port and closing a
// closed one change nothing and succeed. On failure `message` says why.
bool IPTablesOpenPort(const std::string& device, unsigned short port, const std::string& protocol,
                      std::string& message);
bool IPTablesClosePort(const std::string& device, unsigned short port, const std::string& protocol,
                       std::string& message);
// 0 on success, -1 for a device name of the wrong form or a file that cannot be
// read or written.
int IPTablesBlockInputDevice(const std::string& device);
// Removes every rule.
int IPTablesFlush();
// Closes every open port; blocked devices stay blocked. 0 on success, -1 for a file
// that cannot be read (left as it is) or written.
int IPTablesCloseAllPorts();

} // namespace board
