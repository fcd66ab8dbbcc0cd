#pragma once

#include "fwktest/Process.h"

#include <memory>
#include <string>

namespace peertest {

// The work factor of the test users' hashes: the lowest the store takes, so that the
// tests check passwords quickly.
constexpr const char* kTestHashIterations = "1000";

// Runs the user command (cryptuser) for the box under `root`, with the password typed
// twice on its standard input. Its exit code (-1 when it did not run or end in time);
// what it wrote goes to `output`.
int AddUser(const std::string& root, const std::string& name, const std::string& role,
            const std::string& password, const std::string& repeated, std::string& output,
            const std::string& certFile = "");
// As above, the password repeated correctly, with the user's certificate (a PEM file)
// when one is named; true when the command succeeded.
bool AddUser(const std::string& root, const std::string& name, const std::string& role,
             const std::string& password, const std::string& certFile = "");

// The crypto service stand-in started for a test on a free port, its keys and users
// under `root`; ended with the object.
class CryptPeer {
public:
    explicit CryptPeer(const std::string& root);
    std::string Sap() const { return "127.0.0.1:" + std::to_string(m_port); }
    int Pid() const { return m_process->Pid(); }

private:
    unsigned short m_port;
    std::unique_ptr<fwktest::ChildProcess> m_process;
};

} // namespace peertest
