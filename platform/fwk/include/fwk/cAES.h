#pragma once

#include "fwk/cData.h"

#include <cstddef>

namespace fwk {

// Symmetric encryption with AES in GCM mode: AES-128, AES-192 or AES-256 by the size
// of the key. Every encryption draws a fresh random 12-byte IV; the output is the IV,
// the ciphertext and the 16-byte authentication tag, so a changed byte anywhere makes
// decryption fail. The key is wiped when it is replaced and when the object ends.
class cAES {
public:
    cAES() = default;
    ~cAES();
    cAES(const cAES&) = delete;
    cAES& operator=(const cAES&) = delete;

    // Takes a key of 16, 24 or 32 bytes; with `hexText` the key comes as its
    // hexadecimal text (32, 48 or 64 digits). False, leaving no key, for any other key.
    bool SetKey(const cData& key, bool hexText);
    bool HasKey() const { return m_keySize != 0; }

    // False without a key.
    bool Encrypt(const cData& in, cData& out) const;
    // False without a key, for input too short to hold IV and tag, or when the tag
    // does not fit (a wrong key or changed bytes); no plaintext is given out then.
    // With `clearOnFailure` a failure empties `out`, otherwise it stays as it was.
    bool Decrypt(const cData& in, cData& out, bool clearOnFailure) const;

    static constexpr std::size_t IvSize = 12;
    static constexpr std::size_t TagSize = 16;

private:
    void ForgetKey();

    unsigned char m_key[32] = {};
    std::size_t m_keySize = 0;
};

} // namespace fwk
