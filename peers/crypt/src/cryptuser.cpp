// The box's user command: adds a user to the crypto service stand-in's user store, the
// box's one store of users and roles, or changes the role and password of a user it
// has. A running crypto service reads the store again at its next check.
//
//   cryptuser -user <name> -role <ADMIN|EMT|CONSUMER|SERVICE|CLS>
//             [-cert <PEM file>] [-sysk.root <folder>] [-crypt.users <file>]
//             [-crypt.hash-iterations <n>]
//
// The password is asked twice on the terminal without echo (or read as two lines from
// standard input when that is no terminal); it is never taken from the command line.
// For a user the store has, an empty password keeps the one they have. With -cert the
// user's certificate is stored too: a HAN peer presenting it is that user.
#include "cUserStore.h"

#include "fwk/cCertificate2.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwk/fwk.h"
#include "syskit/sysk.h"

#include <openssl/crypto.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

// A password longer than this is no typing mistake worth hashing.
constexpr std::size_t kMaxPassword = 1024;

termios g_saved{};
bool g_echoOff = false;

void RestoreEcho() {
    if (g_echoOff) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
        g_echoOff = false;
    }
}

// Ctrl-C while asking must not leave the terminal without echo.
void OnInterrupt(int /*signal*/) {
    if (g_echoOff) {
        ::tcsetattr(STDIN_FILENO, TCSANOW, &g_saved);
    }
    ::_exit(130);
}

// One line of standard input, without echo on a terminal; false at its end.
bool ReadSecret(const char* prompt, std::string& secret) {
    const bool terminal = ::isatty(STDIN_FILENO) == 1;
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        std::fflush(stderr);
        termios quiet{};
        if (::tcgetattr(STDIN_FILENO, &g_saved) == 0) {
            quiet = g_saved;
            quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            g_echoOff = ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet) == 0;
        }
    }
    const bool read = static_cast<bool>(std::getline(std::cin, secret));
    RestoreEcho();
    if (terminal) {
        std::fprintf(stderr, "\n");
    }
    return read;
}

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    sysk::syskInit();
    const fwk::cPropertyList& properties = fwk::fwkProperties();
    const std::string name = properties.GetStringForKey("user", "");
    const std::string role = properties.GetStringForKey("role", "");
    if (name.empty() || role.empty()) {
        std::fprintf(stderr, "usage: cryptuser -user <name> -role <ADMIN|EMT|CONSUMER|SERVICE|CLS> "
                             "[-cert <PEM file>] [-sysk.root <folder>] [-crypt.users <file>]\n");
        return 2;
    }
    fwk::cData cert;
    const std::string certFile = properties.GetStringForKey("cert", "");
    if (!certFile.empty()) {
        fwk::cData pem;
        fwk::cCertificate2 certificate;
        if (!fwk::cFile::ReadAll(certFile, pem) || !certificate.FromPEM(pem.ToByteString()) ||
            !certificate.ToDER(cert)) {
            std::fprintf(stderr, "cryptuser: %s holds no certificate\n", certFile.c_str());
            return 1;
        }
    }
    ::signal(SIGINT, OnInterrupt);
    ::signal(SIGTERM, OnInterrupt);
    std::string password;
    std::string again;
    if (!ReadSecret(("password for " + name + ": ").c_str(), password) ||
        !ReadSecret("the same again: ", again)) {
        std::fprintf(stderr, "cryptuser: no password given\n");
        return 1;
    }
    int result = 1;
    std::string error;
    cryptd::cUserStore store(cryptd::cUserStore::PathFromProperties(),
                             cryptd::cUserStore::IterationsFromProperties());
    if (password.size() > kMaxPassword) {
        std::fprintf(stderr, "cryptuser: the password is longer than %zu characters\n",
                     kMaxPassword);
    } else if (password != again) {
        // Checked here, since the store takes an empty repetition as none.
        std::fprintf(stderr, "cryptuser: passwords do not match\n");
    } else if (!store.Load(error) || !store.Set(name, role, password, again, cert, error)) {
        std::fprintf(stderr, "cryptuser: %s\n", error.c_str());
    } else {
        std::printf("cryptuser: %s stored with the role %s\n", name.c_str(), role.c_str());
        result = 0;
    }
    OPENSSL_cleanse(password.data(), password.size());
    OPENSSL_cleanse(again.data(), again.size());
    sysk::syskDeinit();
    fwk::fwkDeinit(true);
    return result;
}
