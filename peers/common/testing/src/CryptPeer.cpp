/*
 * Gives tests a crypto service and its users. AddUser runs the command-line tool as a child
 * process, with one pipe for the typed passwords and one for its output; CryptPeer starts the
 * service itself and waits for its port. Both must be given the same root to work on the same keys
 * and users.
 */
#include "peertest/CryptPeer.h"

#include "fwktest/Loopback.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace peertest {

int AddUser(const std::string& root, const std::string& name, const std::string& role,
            const std::string& password, const std::string& repeated, std::string& output,
            const std::string& certFile) {
    int input[2];
    int answer[2];
    // Close-on-exec leaves the child only the copies made by dup2 below. If it inherited the write
    // end of its own input, it would never see that input end.
    if (::pipe2(input, O_CLOEXEC) != 0) {
        return -1;
    }
    if (::pipe2(answer, O_CLOEXEC) != 0) {
        ::close(input[0]);
        ::close(input[1]);
        return -1;
    }
    const std::string program = fwktest::BinDir() + "/cryptuser";
    std::vector<std::string> words{program,
                                   "-user",
                                   name,
                                   "-role",
                                   role,
                                   "-sysk.root",
                                   root,
                                   "-crypt.hash-iterations",
                                   kTestHashIterations};
    if (!certFile.empty()) {
        words.insert(words.end(), {"-cert", certFile});
    }
    // These pointers lead into the strings of `words`, which must not change or go away before the
    // spawn. The list ends with a null pointer, as exec demands.
    std::vector<char*> argv;
    for (std::string& word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answer[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, answer[1], STDERR_FILENO);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(answer[1]);
    const std::string typed = password + "\n" + repeated + "\n";
    // A failed spawn skips the write and makes the result -1.
    const bool written = error == 0 && ::write(input[1], typed.data(), typed.size()) ==
                                           static_cast<ssize_t>(typed.size());
    ::close(input[1]);
    int status = 0;
    bool ended = false;
    // A sanitized tool that makes the store's keys on its first run: generous on a
    // loaded machine, and the wait ends when the tool does.
    if (error == 0) {
        // waitpid reports the child once and fails afterwards, so `ended` is kept once it is true
        // and the child is not asked for again.
        fwktest::WaitUntil([&] { return ended = ended || ::waitpid(pid, &status, WNOHANG) == pid; },
                           60000);
    }
    if (error == 0 && !ended) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    char chunk[1024];
    // The parent has closed its own write end, so with the child gone the loop reads what the pipe
    // still holds and then meets its end.
    for (ssize_t got = 0; (got = ::read(answer[0], chunk, sizeof chunk)) > 0;) {
        output.append(chunk, static_cast<std::size_t>(got));
    }
    ::close(answer[0]);
    // A tool that exits with 2 gives 2; one ended by a signal, or killed after the time-out, gives
    // -1.
    return written && ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool AddUser(const std::string& root, const std::string& name, const std::string& role,
             const std::string& password, const std::string& certFile) {
    std::string output;
    return AddUser(root, name, role, password, password, output, certFile) == 0;
}

CryptPeer::CryptPeer(const std::string& root) : m_port(fwktest::FreePort()) {
    // Sap() reads m_port, which the initializer list has already set. The address for -scm.sap is
    // merely a free port; nothing is started on it here.
    m_process = std::make_unique<fwktest::ChildProcess>(
        fwktest::BinDir() + "/cryptd",
        std::vector<std::string>{"-crypt.sap", Sap(), "-sysk.root", root, "-scm.sap",
                                 "127.0.0.1:" + std::to_string(fwktest::FreePort()),
                                 "-crypt.hash-iterations", kTestHashIterations, "-trace.levels",
                                 "1"});
    fwktest::WaitForPort(m_port, 30000);
}

} // namespace peertest
