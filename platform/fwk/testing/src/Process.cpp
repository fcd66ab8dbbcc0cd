/*
 * Starts and supervises programs for tests, finds ports for them, and reads process facts from
 * /proc and the scheduler. A child's standard output comes back through a non-blocking pipe and is
 * gathered whenever Output is called. Running both checks for the end and reaps the child, keeping
 * its status, and Stop, Wait and the destructor build on it. Waits poll through WaitUntil and do
 * not turn a service's loop.
 */
#include "fwktest/Process.h"

#include "fwktest/Loopback.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace fwktest {

namespace {
// Opens a real connection and closes it at once, so the probed service sees a short-lived client.
bool Accepts(unsigned short port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool accepted = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return accepted;
}

// A port found free may be found free by another test program too before either has
// started the service that binds it: a lock file per port, held until this process
// ends (its descriptor is not inherited), keeps the programs' ports apart.
bool Reserve(unsigned short port) {
    const char* const folder = "/tmp/fwktest-ports";
    // mkdir's mode is cut by the umask, so the folder's creator sets it again; other users' tests
    // can then add their lock files.
    if (::mkdir(folder, 01777) == 0) {
        ::chmod(folder, 01777);
    }
    const std::string path = std::string(folder) + "/" + std::to_string(port);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
    if (fd < 0) {
        return false;
    }
    // Does not wait: a lock held elsewhere means the port is taken. The lock belongs to this one
    // opening of the file, so a second try for the same port within this process fails too.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    // The descriptor stays open on purpose, since closing it would give up the lock.
    return true;
}
} // namespace

unsigned short FreePort() {
    // Ports below the kernel's ephemeral range (32768 and up): a port the kernel hands
    // out for bind(0) is also what a parallel test's outgoing connection may take as
    // its source port before our service binds it. A random start per process keeps
    // parallel test programs apart.
    constexpr unsigned kFirst = 20000;
    // The highest port is 20000 + 11999 = 31999.
    constexpr unsigned kCount = 12000;
    // The factor spreads neighbouring pids: 1000 starts at port 31000, 1001 at 26919. Unsigned
    // overflow merely wraps.
    static unsigned next = static_cast<unsigned>(::getpid()) * 7919u;
    for (unsigned tries = 0; tries < kCount; ++tries) {
        const auto port = static_cast<unsigned short>(kFirst + next++ % kCount);
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
        ::close(fd);
        // The lock is tried only after the bind worked, so ports in use leave no lock held.
        if (bound && Reserve(port)) {
            return port;
        }
    }
    throw std::runtime_error("no free port below the ephemeral range");
}

bool WaitForPort(unsigned short port, int timeoutMs) {
    return WaitUntil([port] { return Accepts(port); }, timeoutMs);
}

std::map<std::string, int> ChildPids(int parent) {
    std::map<std::string, int> children;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) {
        return children;
    }
    while (const dirent* entry = ::readdir(proc)) {
        const int pid = std::atoi(entry->d_name);
        // Entries that are not processes, such as "self", convert to 0.
        if (pid <= 0) {
            continue;
        }
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t open = line.find('(');
        // Searches from the end, because a program name may itself contain a parenthesis.
        const std::size_t close = line.rfind(')');
        // After ") S " comes the parent's pid.
        if (open != std::string::npos && close != std::string::npos && close + 4 < line.size() &&
            std::atoi(line.c_str() + close + 4) == parent) {
            // The kernel cuts these names to 15 characters. Of several children with the same
            // name, the one read last stays in the map.
            children[line.substr(open + 1, close - open - 1)] = pid;
        }
    }
    ::closedir(proc);
    return children;
}

long ResidentKiB(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            // Skips the six characters of "VmRSS:"; atol passes over the blanks and stops before
            // the unit.
            return std::atol(line.c_str() + 6);
        }
    }
    return -1;
}

long CpuMs(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The fields after the command's closing parenthesis: utime and stime are the
    // 12th and 13th of them.
    const std::size_t end = text.rfind(')');
    if (end == std::string::npos) {
        return -1;
    }
    // Starts behind the name, so blanks in it cannot shift the count; the process state is field
    // 1.
    std::istringstream fields(text.substr(end + 1));
    std::string field;
    long ticks = 0;
    for (int i = 1; i <= 13 && fields >> field; ++i) {
        if (i >= 12) {
            ticks += std::atol(field.c_str());
        }
    }
    // Clock ticks become milliseconds: at 100 ticks per second, 250 ticks are 2500 ms.
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

std::string AllowedCpus(int pid) {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(pid, sizeof set, &set) != 0) {
        return "unknown";
    }
    std::string cpus;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &set)) {
            cpus += (cpus.empty() ? "" : ",") + std::to_string(cpu);
        }
    }
    return cpus;
}

std::string BinDir() {
    const char* dir = std::getenv("BOX_BIN_DIR");
    // Without the variable, programs are looked for in the current folder.
    return dir != nullptr ? dir : ".";
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::string& errorFile) {
    // The array borrows the callers' strings, which need to last only until posix_spawn returns;
    // it must end with a null pointer.
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    int pipeFds[2];
    // Close-on-exec keeps both pipe ends out of started programs. The copy made on standard output
    // does not carry the flag, so the child keeps just that one.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (!errorFile.empty()) {
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errorFile.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
    }
    // The child starts with no signal blocked, whatever the test process blocks.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipeFds[1]);
    // The write end is already closed here; if this process kept it, reading would never reach the
    // end of the output.
    if (error != 0) {
        ::close(pipeFds[0]);
        throw std::runtime_error("cannot start " + program);
    }
    m_pid = pid;
    m_stdout = pipeFds[0];
    // Non-blocking, so Output can take what is there and return while the child still runs.
    fcntl(m_stdout, F_SETFL, O_NONBLOCK);
}

ChildProcess::~ChildProcess() {
    // Gives the program five seconds to end by itself, then uses SIGKILL, which cannot be caught
    // or ignored.
    if (Stop(SIGTERM, 5000) == -1000) {
        Stop(SIGKILL, 5000);
    }
    if (m_stdout >= 0) {
        ::close(m_stdout);
    }
}

// waitpid hands out the status of an ended child once, so it is stored here for Wait, and later
// calls answer from `m_reaped`.
bool ChildProcess::Running() {
    if (m_reaped) {
        return false;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
        m_reaped = true;
        m_status = status;
        return false;
    }
    return true;
}

int ChildProcess::Stop(int signal, int timeoutMs) {
    // An ended child keeps its pid until it is reaped, so the signal cannot reach an unrelated
    // process that was given the same number.
    if (Running()) {
        ::kill(m_pid, signal);
    }
    return Wait(timeoutMs);
}

int ChildProcess::Wait(int timeoutMs) {
    if (!WaitUntil([this] { return !Running(); }, timeoutMs)) {
        return -1000;
    }
    // Exit code 3 gives 3 and death by SIGKILL gives -9. Neither can be confused with -1000, and
    // repeated calls give the same answer.
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -WTERMSIG(m_status);
}

bool ChildProcess::WaitForOutput(const std::string& text, int count, int timeoutMs) {
    return WaitUntil(
        [&] {
            int found = 0;
            // Counts over the whole output each time, as a match may arrive split between two
            // reads.
            const std::string output = Output();
            // Moves on by one character, so overlapping matches count: "aa" is found twice in
            // "aaa".
            for (std::size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1)) {
                ++found;
            }
            return found >= count;
        },
        timeoutMs);
}

std::string ChildProcess::Output() {
    char chunk[4096];
    ssize_t got = 0;
    // Ends on an empty pipe (-1) as well as on the end of output (0). Since the text is kept in
    // `m_output`, each call returns it from the beginning.
    while ((got = ::read(m_stdout, chunk, sizeof chunk)) > 0) {
        m_output.append(chunk, static_cast<std::size_t>(got));
    }
    return m_output;
}

} // namespace fwktest
