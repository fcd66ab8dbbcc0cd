#pragma once

#include "fwk/cData.h"

#include <string>

namespace cryptClient {

// The device's store of named symmetric keys: one file per name and kind in the key
// directory (system directory 3), readable by the box's own user only. A key asked
// for that does not exist yet is drawn at random and stored, so a name's first use
// creates its key; two processes that race for it end up with the same key.
class cKeyStore {
public:
    // The kinds and their key sizes.
    static constexpr int KindAes128 = 2; // 16 bytes
    static constexpr int KindAes256 = 3; // 32 bytes

    // `key` becomes the named key of the kind. False, `key` untouched and the reason
    // in `error`, for a name that is no plain file name, an unknown kind, or a key
    // that cannot be read, made or stored; a damaged key file is reported, never
    // replaced.
    static bool GetKey(const std::string& name, int kind, fwk::cData& key, std::string& error);
    // Removes the named key of every kind; a key that does not exist is no failure.
    static void RemoveKey(const std::string& name);

    // True for a name that can stand as one file name of its own: 1 to 64 letters,
    // digits, '.', '_' or '-', not starting with '.'.
    static bool IsPlainName(const std::string& name);
};

} // namespace cryptClient
