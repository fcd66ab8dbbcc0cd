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
    // reported with the error message (and true is returned). A `secret` reaches the
    // program alone, never on its command line: through a pipe it inherits, which
    // TakeSecret reads.
    bool Exec(const std::string& program, const std::vector<std::string>& arguments, const std::string& createdMsg,
              const std::string& errorMsg, const std::string& exitMsg, const std::string& secret = "");
    // The next Exec gives the program these descriptors as its standard output and
    // standard error (-1: the process's own); they stay the caller's.
    void SetOutput(int stdoutFd, int stderrFd) {
        m_stdout = stdoutFd;
        m_stderr = stderrFd;
    }
    // From the next Exec on, the program leads a process group of its own, so that Kill
    // reaches whatever it starts as well (another shell, a program that hangs).
    void SetOwnGroup(bool own) { m_ownGroup = own; }
    bool IsRunning() const { return m_pid > 0; }
    int GetPid() const { return m_pid; }
    // Sends the running program a signal; with a group of its own, to that whole group.
    bool Kill(int signal);

    // In a program started with a secret: the secret, read once (later calls and
    // programs started without one give the empty text). The pipe is closed and its
    // name taken from the environment, so that no child of the program inherits it.
    static std::string TakeSecret();

private:
    void Deliver(const std::string& name, const std::string& error, int status, bool withStatus);

    cService* m_service;
    cMessageSink* m_sink;
    int m_pid = 0;
    int m_stdout = -1;
    int m_stderr = -1;
    bool m_ownGroup = false;
    // The running program leads a process group of its own.
    bool m_leadsGroup = false;
};

} // namespace fwk
