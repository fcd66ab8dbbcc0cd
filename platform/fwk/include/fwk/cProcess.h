#pragma once

#include <string>
#include <vector>

namespace fwk {

class cService;
class cMessageSink;

// Runs a program with an argument list, never through a shell. Its start, a
// failure to start and its end arrive as messages to the sink (or the service):
// the end carries the exit status as s_basic_int<int> (the exit code, or minus the
// number of the signal that ended it); the failure carries the reason as error text.
// The program gets SIGTERM when the process that started it ends, however it ends.
class cProcess {
public:
    cProcess(cService* service, cMessageSink* sink = nullptr);
    ~cProcess();
    cProcess(const cProcess&) = delete;
    cProcess& operator=(const cProcess&) = delete;

    // False when a run is still going on; a program that cannot be started is
    // reported with the error message (and true is returned).
    bool Exec(const std::string& program, const std::vector<std::string>& arguments, const std::string& createdMsg,
              const std::string& errorMsg, const std::string& exitMsg);
    // The next Exec gives the program these descriptors as its standard output and
    // standard error (-1: the process's own); they stay the caller's.
    void SetOutput(int stdoutFd, int stderrFd) {
        m_stdout = stdoutFd;
        m_stderr = stderrFd;
    }
    bool IsRunning() const { return m_pid > 0; }
    int GetPid() const { return m_pid; }
    // Sends the running program a signal.
    bool Kill(int signal);

private:
    void Deliver(const std::string& name, const std::string& error, int status, bool withStatus);

    cService* m_service;
    cMessageSink* m_sink;
    int m_pid = 0;
    int m_stdout = -1;
    int m_stderr = -1;
};

} // namespace fwk
