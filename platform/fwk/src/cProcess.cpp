#include "fwk/cProcess.h"

#include "cServiceCore.h"
#include "fwk/cMsg.h"
#include "fwk/cService.h"
#include "fwk/s_basic_int.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

extern char** environ;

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

    // The child starts with the default signal mask, not the loop's blocked signals.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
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
