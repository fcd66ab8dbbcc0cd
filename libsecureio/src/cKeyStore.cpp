/*
 * Keeps named AES keys as files, creating each one on first use. GetKey checks the name and kind,
 * draws random bytes when the file does not exist, stores them and then always takes its answer
 * from the file. The file, not the bytes just drawn, decides which key is used, and that is what
 * makes processes racing for one name agree. No state is held in memory, so calls depend only on
 * the key directory.
 */
#include "cKeyStore.h"

#include "fwk/Cleanse.h"
#include "fwk/cFile.h"
#include "syskit/sysk.h"

#include <openssl/crypto.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace cryptClient {

namespace {
// Returns 0 for an unknown kind; GetKey relies on that to refuse the kind before any path is
// built.
std::size_t KeySize(int kind) {
    switch (kind) {
    case cKeyStore::KindAes128:
        return 16;
    case cKeyStore::KindAes256:
        return 32;
    default:
        return 0;
    }
}

// The kind is part of the file name, so one name can have both keys: "abc" gives "abc.key2" for
// AES-128 and "abc.key3" for AES-256.
std::string KeyPath(const std::string& name, int kind) {
    return sysk::GetSystemDir(3) + "/" + name + ".key" + std::to_string(kind);
}

bool ReadKey(const std::string& path, std::size_t size, fwk::cData& key) {
    // The size is checked first, so a wrong file is never read whole.
    if (fwk::cFile::GetSize(path) != size) {
        return false;
    }
    // Reads into a local buffer and tests the size again, since the file can change between the
    // two calls. `key` is assigned only once the length is right.
    fwk::cData bytes;
    if (!fwk::cFile::ReadAll(path, bytes) || bytes.Size() != size) {
        fwk::Cleanse(bytes);
        return false;
    }
    key.Assign(bytes.Data(), bytes.Size());
    fwk::Cleanse(bytes);
    return true;
}

// Writes the new key to a file of its own and syncs it, then links it under its
// name: the name appears whole or not at all, and a key that another process stored
// first is kept.
bool StoreNewKey(const std::string& path, const fwk::cData& key) {
    const std::string temporary = path + ".new." + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) {
        return false;
    }
    // A short write counts as a failure, and the sync comes before the link so that the final name
    // never points at data not yet flushed.
    const bool written =
        ::write(fd, key.Data(), key.Size()) == static_cast<ssize_t>(key.Size()) && ::fsync(fd) == 0;
    ::close(fd);
    bool stored = false;
    if (written) {
        // EEXIST means another process linked its key first. That counts as success because the
        // caller reads the file afterwards and so picks up the winner's key.
        stored = ::link(temporary.c_str(), path.c_str()) == 0 || errno == EEXIST;
    }
    ::unlink(temporary.c_str());
    return stored;
}
} // namespace

bool cKeyStore::IsPlainName(const std::string& name) {
    // Refusing a leading dot also rules out "." and "..", and the character set below has no '/',
    // so a name cannot leave the key directory.
    if (name.empty() || name.size() > 64 || name[0] == '.') {
        return false;
    }
    for (char c : name) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-';
        if (!plain) {
            return false;
        }
    }
    return true;
}

bool cKeyStore::GetKey(const std::string& name, int kind, fwk::cData& key, std::string& error) {
    if (!IsPlainName(name)) {
        error = "invalid key name '" + name + "'";
        return false;
    }
    const std::size_t size = KeySize(kind);
    if (size == 0) {
        error = "unknown key kind " + std::to_string(kind);
        return false;
    }
    const std::string path = KeyPath(name, kind);
    if (!fwk::cFile::Exists(path)) {
        // 32 bytes fit the largest kind; AES-128 fills only the first 16. If RAND_bytes fails,
        // `created` stays empty and the store step is skipped.
        unsigned char fresh[32];
        fwk::cData created;
        if (RAND_bytes(fresh, static_cast<int>(size)) == 1) {
            created.Assign(fresh, size);
        }
        OPENSSL_cleanse(fresh, sizeof(fresh));
        const bool stored = !created.Empty() && StoreNewKey(path, created);
        fwk::Cleanse(created);
        if (!stored) {
            error = "key '" + name + "' cannot be made";
            return false;
        }
    }
    if (!ReadKey(path, size, key)) {
        error = "key '" + name + "' cannot be read or is damaged";
        return false;
    }
    return true;
}

void cKeyStore::RemoveKey(const std::string& name) {
    if (IsPlainName(name)) {
        ::unlink(KeyPath(name, KindAes128).c_str());
        ::unlink(KeyPath(name, KindAes256).c_str());
    }
}

} // namespace cryptClient
