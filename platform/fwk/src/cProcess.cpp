#include "fwk/cProcess.h"

#include "cServiceCore.h"
#include "fwk/cMsg.h"
#include "fwk/cService.h"
#include "fwk/s_basic_int.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace fwk {

cProcess::cProcess(cService* service, cMessageSink* sink) : m_service(service), m_sink(sink) {}

cProcess::~cProcess() {
    // The program runs on; its end is no longer reported to an object that is gone.
    if (m_pid > 0 && m_service != nullptr) {
        m_service->Core().ForgetChild(m_pid);
    }
}

bool cProcess::Exec(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& createdMsg, const std::string& errorMsg, const std::string& exitMsg) {
    if (m_service == nullptr || m_pid > 0) {
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // A pipe that closes on exec tells the parent whether the program started.
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) {
        Deliver(errorMsg, program + ": " + std::strerror(errno), 0, false);
        return true;
    }
    const pid_t parent = ::getpid();
    const int output = m_stdout;
    const int errors = m_stderr;
    m_stdout = m_stderr = -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. The child starts with the
        // default signal mask and SIGPIPE, not the loop's, and ends with its parent
        // (a parent killed outright included), so no child outlives the process that
        // runs it and keeps its port.
        ::close(started[0]);
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent ||
            (output >= 0 && ::dup2(output, STDOUT_FILENO) < 0) ||
            (errors >= 0 && ::dup2(errors, STDERR_FILENO) < 0)) {
            ::_exit(127);
        }
        ::execv(program.c_str(), argv.data());
        const int error = errno;
        (void)!::write(started[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(started[1]);
    int error = pid < 0 ? errno : 0;
    if (pid > 0) {
        ssize_t got = 0;
        do {
            got = ::read(started[0], &error, sizeof error);
        } while (got < 0 && errno == EINTR);
        if (got == static_cast<ssize_t>(sizeof error)) {
            ::waitpid(pid, nullptr, 0);
        } else {
            error = 0;
        }
    }
    ::close(started[0]);
    if (error != 0) {
        Deliver(errorMsg, program + ": " + std::strerror(error), 0, false);
        return true;
    }
    m_pid = pid;
    m_service->Core().WatchChild(pid, [this, exitMsg](int status) {
        m_pid = 0;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : (WIFSIGNALED(status) ? -WTERMSIG(status) : -1);
        Deliver(exitMsg, "", code, true);
    });
    Deliver(createdMsg, "", 0, false);
    return true;
}

bool cProcess::Kill(int signal) { return m_pid > 0 && ::kill(m_pid, signal) == 0; }

void cProcess::Deliver(const std::string& name, const std::string& error, int status, bool withStatus) {
    if (name.empty()) {
        return;
    }
    cMsg msg(name);
    msg.SetErrorText(error);
    if (withStatus) {
        msg.AssignObject(new s_basic_int<int>(status));
    }
    m_service->Core().DispatchTo(m_sink, msg);
}

} // namespace fwk
