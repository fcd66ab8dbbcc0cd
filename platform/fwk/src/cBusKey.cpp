/*
 * Keeps a user's secret key in a file and derives HMAC-SHA256 proofs from it. Get and Read both go
 * through Load, which answers from a cached copy or else opens and checks the file; only Get makes
 * a missing one. Proof fetches the key through Get and binds a role, two nonces, a port and a
 * client name to it, and Same compares such values.
 */
#include "fwk/cBusKey.h"

#include "fwk/Cleanse.h"
#include "fwk/cData.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fwk {

namespace {
// The key last read, by path: a process reads its key once, and a test that moves
// the property gets the key of the new path.
std::string g_path;
// Changes together with g_path; a key cached for one path must not answer for another.
cData g_key;

// The effective user's password entry comes first; HOME counts only when that yields no absolute
// path, and the fixed folder only when HOME yields none either.
std::string HomeFolder() {
    struct passwd entry {};
    struct passwd* found = nullptr;
    char buffer[4096];
    if (::getpwuid_r(::geteuid(), &entry, buffer, sizeof buffer, &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? home : "/var/lib/loadcontrol";
}

// "/a/bus.key" gives "/a", "/bus.key" gives "/", and a bare "bus.key" gives ".".
std::string Folder(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
}

// Says why the key cannot be had: in `error` when the caller asked for it, else traced.
bool Fail(std::string* error, const std::string& text, const std::string& path) {
    if (error != nullptr) {
        *error = text + ": " + path;
    } else {
        FWK_TRACE("FWK", "070", 1, "bus key " + text, path);
    }
    // The result is always false, so callers can report and leave in one return statement.
    return false;
}

// Reads the key from an open file that must be the user's alone.
bool ReadKey(int fd, const std::string& path, cData& key, std::string* error) {
    struct stat info {};
    // Asks the open descriptor, not the path, so the file checked is the very one read below.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        return Fail(error, "is no file", path);
    }
    // The mask 077 covers every group and other permission: 0640 is refused, while 0600 and 0400
    // pass.
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) {
        return Fail(error, "is not the user's alone (owner and mode 0600 required)", path);
    }
    char hex[2 * cBusKey::kKeyBytes + 2] = {};
    ssize_t got = 0;
    do {
        got = ::read(fd, hex, sizeof hex);
    } while (got < 0 && errno == EINTR);
    // Only the digits are required; the newline that MakeKey adds may be absent.
    if (got < static_cast<ssize_t>(2 * cBusKey::kKeyBytes)) {
        return Fail(error, "is cut short", path);
    }
    unsigned char bytes[cBusKey::kKeyBytes];
    for (std::size_t i = 0; i < cBusKey::kKeyBytes; ++i) {
        char pair[3] = {hex[2 * i], hex[2 * i + 1], 0};
        char* end = nullptr;
        const unsigned long value = std::strtoul(pair, &end, 16);
        // Both characters must be used up: for "7g" the conversion stops after one and the key is
        // refused.
        if (end != pair + 2) {
            return Fail(error, "is unreadable", path);
        }
        bytes[i] = static_cast<unsigned char>(value);
    }
    key.Assign(bytes, sizeof bytes);
    OPENSSL_cleanse(bytes, sizeof bytes);
    OPENSSL_cleanse(hex, sizeof hex);
    return true;
}

// Writes a new key beside the path and links it into place, so that a reader never
// sees half a key and of two processes making it at once, the first one's stays.
bool MakeKey(const std::string& path, std::string* error) {
    const std::string folder = Folder(path);
    // An existing folder is fine. Only the last level is made, so its parent must already exist.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        return Fail(error, "folder cannot be made: " + std::string(std::strerror(errno)), folder);
    }
    // The temporary file lies in the same folder because a hard link cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) {
        return Fail(error, "cannot be made: " + std::string(std::strerror(errno)), path);
    }
    unsigned char bytes[cBusKey::kKeyBytes];
    char hex[2 * cBusKey::kKeyBytes + 2] = {};
    bool written = RAND_bytes(bytes, sizeof bytes) == 1;
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        std::snprintf(hex + 2 * i, 3, "%02x", bytes[i]);
    }
    // Overwrites the terminator left by the last snprintf, so the file ends in a newline.
    hex[2 * cBusKey::kKeyBytes] = '\n';
    // The data is forced to disk before the link gives it its final name.
    written = written && ::fchmod(fd, 0600) == 0 &&
              ::write(fd, hex, 2 * cBusKey::kKeyBytes + 1) == static_cast<ssize_t>(2 * cBusKey::kKeyBytes + 1) &&
              ::fsync(fd) == 0;
    OPENSSL_cleanse(bytes, sizeof bytes);
    OPENSSL_cleanse(hex, sizeof hex);
    ::close(fd);
    // Unlike a rename, link never replaces an existing file. EEXIST means another process came
    // first, and its key then counts.
    const bool linked = written && (::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST);
    ::unlink(temporary.c_str());
    if (linked) {
        FWK_TRACE("FWK", "071", 0, "bus key made", path);
    }
    return linked || Fail(error, "cannot be written", path);
}

// `make`: a key file that does not exist is made.
bool Load(cData& key, std::string* error, bool make) {
    const std::string path = cBusKey::Path();
    // The size test keeps the still empty cache from matching. A hit does not look at the file, so
    // a change under the same path goes unnoticed by this process.
    if (path == g_path && g_key.Size() == cBusKey::kKeyBytes) {
        key = g_key;
        return true;
    }
    // O_NOFOLLOW makes the open fail if the path itself is a symbolic link.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && make) {
        if (!MakeKey(path, error)) {
            return false;
        }
        // The key is read back from the path and not taken from MakeKey, since another process's
        // file may be the one that stayed.
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) {
        return Fail(error, "cannot be read: " + std::string(std::strerror(errno)), path);
    }
    // Reading into a local leaves the cache and the caller's key unchanged on failure.
    cData read;
    const bool ok = ReadKey(fd, path, read, error);
    ::close(fd);
    if (!ok) {
        return false;
    }
    // Wipes the previous key before the new one takes its place.
    Cleanse(g_key);
    g_key = read;
    g_path = path;
    key = read;
    Cleanse(read);
    return true;
}
} // namespace

std::string cBusKey::Path() {
    return fwkProperties().GetStringForKey("bus.key-file", HomeFolder() + "/.loadcontrol/bus.key");
}

// Makes the file if it is missing; a failure is traced, as there is no text to return it in.
bool cBusKey::Get(cData& key) {
    return Load(key, nullptr, true);
}

bool cBusKey::Get(cData& key, std::string& error) {
    return Load(key, &error, true);
}

// Never makes a file: a missing key is an error here.
bool cBusKey::Read(cData& key, std::string& error) {
    return Load(key, &error, false);
}

cData cBusKey::Proof(const std::string& role, const cData& serviceNonce, const cData& clientNonce,
                     unsigned short port, const std::string& clientName) {
    cData key;
    // Without a key the proof is empty, which Same never accepts.
    if (!Get(key)) {
        return cData();
    }
    cData input(role);
    input.Append("", 1); // the role ends here, whatever follows
    input.Append(serviceNonce.Data(), serviceNonce.Size());
    input.Append(clientNonce.Data(), clientNonce.Size());
    // Low byte first on any host: port 8080, 0x1f90, goes in as 0x90, 0x1f. Both sides must build
    // the input identically or their proofs differ.
    const unsigned char portBytes[2] = {static_cast<unsigned char>(port & 0xff), static_cast<unsigned char>(port >> 8)};
    input.Append(portBytes, sizeof portBytes);
    // The name has no fixed length but needs no end mark, as nothing follows it.
    input.Append(clientName.data(), clientName.size());
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    const bool made = HMAC(EVP_sha256(), key.Data(), static_cast<int>(key.Size()), input.Data(), input.Size(), mac,
                           &length) != nullptr;
    // Wipes this call's copy of the key; the cached one stays for the next call.
    Cleanse(key);
    return made && length == kProofBytes ? cData(mac, length) : cData();
}

cData cBusKey::Nonce() {
    unsigned char bytes[kNonceBytes];
    // A failure of the random source gives an empty nonce, so callers must check the size.
    if (RAND_bytes(bytes, sizeof bytes) != 1) {
        return cData();
    }
    return cData(bytes, sizeof bytes);
}

// Two empty values count as different, so a failed Proof cannot match another failed one.
// CRYPTO_memcmp takes the same time wherever the bytes differ, so timing does not show how much of
// a guess was right.
bool cBusKey::Same(const cData& a, const cData& b) {
    return a.Size() == b.Size() && a.Size() > 0 && CRYPTO_memcmp(a.Data(), b.Data(), a.Size()) == 0;
}

} // namespace fwk
