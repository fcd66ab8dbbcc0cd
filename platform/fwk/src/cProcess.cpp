#include "fwk/cProcess.h"

#include "cServiceCore.h"
#include "fwk/cMsg.h"
#include "fwk/cService.h"
#include "fwk/s_basic_int.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace fwk {

namespace {
// The environment variable naming the descriptor of the secret's pipe.
const char kSecretFd[] = "FWK_SECRET_FD";
constexpr std::size_t kMaxSecret = 1024;
} // namespace

cProcess::cProcess(cService* service, cMessageSink* sink) : m_service(service), m_sink(sink) {}

cProcess::~cProcess() {
    // The program runs on; its end is no longer reported to an object that is gone.
    if (m_pid > 0 && m_service != nullptr) {
        m_service->Core().ForgetChild(m_pid);
    }
}

bool cProcess::Exec(const std::string& program, const std::vector<std::string>& arguments,
                    const std::string& createdMsg, const std::string& errorMsg, const std::string& exitMsg,
                    const std::string& secret) {
    if (m_service == nullptr || m_pid > 0 || secret.size() > kMaxSecret) {
        return false;
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);

    // The secret waits whole in a pipe whose reading end only this program inherits.
    int secretPipe[2] = {-1, -1};
    std::vector<std::string> environment;
    if (!secret.empty()) {
        if (::pipe2(secretPipe, O_CLOEXEC) != 0 ||
            ::write(secretPipe[1], secret.data(), secret.size()) != static_cast<ssize_t>(secret.size())) {
            const int error = errno;
            for (int fd : secretPipe) {
                if (fd >= 0) {
                    ::close(fd);
                }
            }
            Deliver(errorMsg, program + ": " + std::strerror(error), 0, false);
            return true;
        }
        ::close(secretPipe[1]);
        secretPipe[1] = -1;
        for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, kSecretFd, sizeof kSecretFd - 1) != 0) {
                environment.emplace_back(*entry);
            }
        }
        environment.push_back(std::string(kSecretFd) + "=" + std::to_string(secretPipe[0]));
    }
    std::vector<char*> envp;
    for (std::string& entry : environment) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);

    // A pipe that closes on exec tells the parent whether the program started.
    int started[2];
    if (::pipe2(started, O_CLOEXEC) != 0) {
        if (secretPipe[0] >= 0) {
            ::close(secretPipe[0]);
        }
        Deliver(errorMsg, program + ": " + std::strerror(errno), 0, false);
        return true;
    }
    const pid_t parent = ::getpid();
    const int output = m_stdout;
    const int errors = m_stderr;
    m_stdout = m_stderr = -1;
    const bool ownGroup = m_ownGroup;
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Only async-signal-safe calls from here to exec. The child starts with the
        // default signal mask and SIGPIPE, not the loop's, and ends with its parent
        // (a parent killed outright included), so no child outlives the process that
        // runs it and keeps its port.
        ::close(started[0]);
        // A child of its own group leaves the parent's while the parent's mask still holds
        // the stop signals: one sent to the parent's group before it left (the parent being
        // stopped just as it starts a program) was the parent's, and is dropped here rather
        // than ending the program once the mask is lifted.
        if (ownGroup) {
            if (::setpgid(0, 0) != 0) {
                ::_exit(127);
            }
            for (const int stop : {SIGINT, SIGTERM}) {
                ::signal(stop, SIG_IGN);
                ::signal(stop, SIG_DFL);
            }
        }
        sigset_t none;
        sigemptyset(&none);
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        ::signal(SIGPIPE, SIG_DFL);
        if (::prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || ::getppid() != parent ||
            (output >= 0 && ::dup2(output, STDOUT_FILENO) < 0) ||
            (errors >= 0 && ::dup2(errors, STDERR_FILENO) < 0)) {
            ::_exit(127);
        }
        if (secretPipe[0] >= 0) {
            if (::fcntl(secretPipe[0], F_SETFD, 0) != 0) {
                ::_exit(127);
            }
            ::execve(program.c_str(), argv.data(), envp.data());
        } else {
            ::execv(program.c_str(), argv.data());
        }
        const int error = errno;
        (void)!::write(started[1], &error, sizeof error);
        ::_exit(127);
    }
    ::close(started[1]);
    int error = pid < 0 ? errno : 0;
    if (pid > 0 && ownGroup) {
        // The child does the same: whichever comes first, the group exists before Kill.
        ::setpgid(pid, pid);
    }
    if (secretPipe[0] >= 0) {
        ::close(secretPipe[0]);
    }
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
    m_leadsGroup = ownGroup;
    m_service->Core().WatchChild(pid, [this, exitMsg](int status) {
        m_pid = 0;
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : (WIFSIGNALED(status) ? -WTERMSIG(status) : -1);
        Deliver(exitMsg, "", code, true);
    });
    Deliver(createdMsg, "", 0, false);
    return true;
}

bool cProcess::Kill(int signal) { return m_pid > 0 && ::kill(m_leadsGroup ? -m_pid : m_pid, signal) == 0; }

std::string cProcess::TakeSecret() {
    const char* named = std::getenv(kSecretFd);
    if (named == nullptr) {
        return "";
    }
    char* end = nullptr;
    const long fd = std::strtol(named, &end, 10);
    ::unsetenv(kSecretFd);
    if (end == named || *end != '\0' || fd < 3 || fd > 65535) {
        return "";
    }
    // Only a pipe is read: a number in the environment must not make this process read
    // whatever else it has open under that descriptor.
    struct stat info {};
    std::string secret;
    if (::fstat(static_cast<int>(fd), &info) == 0 && S_ISFIFO(info.st_mode)) {
        char bytes[kMaxSecret];
        ssize_t got = 0;
        while (secret.size() < kMaxSecret &&
               ((got = ::read(static_cast<int>(fd), bytes, kMaxSecret - secret.size())) > 0 ||
                (got < 0 && errno == EINTR))) {
            secret.append(bytes, got > 0 ? static_cast<std::size_t>(got) : 0);
        }
        ::close(static_cast<int>(fd));
    }
    return secret;
}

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
