#pragma once

#include <map>
#include <string>
#include <vector>

namespace fwktest {

// A free TCP port on 127.0.0.1 at the moment of asking, handed to no other test
// program while this one runs.
unsigned short FreePort();
// True once something accepts connections on 127.0.0.1:port, within the wait.
bool WaitForPort(unsigned short port, int timeoutMs);
// The folder of the built programs (the environment's BOX_BIN_DIR).
std::string BinDir();
// The children of `parent` by program name (from /proc), e.g. the processes of a
// service control manager started by a test.
std::map<std::string, int> ChildPids(int parent);
// Resident memory of a process in KiB, or -1.
long ResidentKiB(int pid);
// CPU time a process has used so far (user and system) in ms, or -1.
long CpuMs(int pid);
// The CPUs a process may run on, as "0,3" (pid 0: the calling thread), or "unknown".
std::string AllowedCpus(int pid);

// A program started for a test. Ended (SIGTERM, then SIGKILL) and reaped when the
// object ends, so no test leaves a process behind. Its standard error is the test's,
// or appended to `errorFile` when one is given.
class ChildProcess {
public:
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const std::string& errorFile = "");
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    int Pid() const { return m_pid; }
    bool Running();
    // Sends a signal and waits for the end; the exit code, or minus the signal
    // number, or -1000 when the process did not end within the wait.
    int Stop(int signal, int timeoutMs);
    // Waits for the end without sending anything.
    int Wait(int timeoutMs);
    // What the program wrote to standard output so far.
    std::string Output();
    // Waits until the output holds `text` at least `count` times.
    bool WaitForOutput(const std::string& text, int count, int timeoutMs);

private:
    int m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
    int m_stdout = -1;
    std::string m_output;
};

} // namespace fwktest
