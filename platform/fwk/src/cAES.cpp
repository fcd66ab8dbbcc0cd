/*
 * Encrypts and decrypts byte blocks with AES-GCM. SetKey must succeed first: until then m_keySize
 * is 0 and both directions refuse to work. Encrypt produces one block holding a random IV, a
 * ciphertext as long as the plaintext, and the tag; Decrypt takes the same layout apart and hands
 * out plaintext only once the tag has matched.
 */
#include "fwk/cAES.h"

#include "fwk/cHelper.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace fwk {

namespace {
struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree>;

const EVP_CIPHER* CipherFor(std::size_t keySize) {
    switch (keySize) {
    case 16:
        return EVP_aes_128_gcm();
    case 24:
        return EVP_aes_192_gcm();
    // Stands for 32 bytes, since SetKey stores no size other than 16, 24 or 32.
    default:
        return EVP_aes_256_gcm();
    }
}

bool IsKeySize(std::size_t size) {
    return size == 16 || size == 24 || size == 32;
}

// A plaintext buffer that is wiped before its memory goes back.
struct Plain {
    explicit Plain(std::size_t size) : bytes(size) {}
    // A plain memset just before the memory is freed could be optimised away; OPENSSL_cleanse is
    // not.
    ~Plain() { OPENSSL_cleanse(bytes.data(), bytes.size()); }
    std::vector<unsigned char> bytes;
};
} // namespace

cAES::~cAES() {
    ForgetKey();
}

void cAES::ForgetKey() {
    OPENSSL_cleanse(m_key, sizeof(m_key));
    m_keySize = 0;
}

bool cAES::SetKey(const cData& key, bool hexText) {
    // The old key goes first, so a refused new key leaves the object without any key.
    ForgetKey();
    if (!hexText) {
        if (!IsKeySize(key.Size())) {
            return false;
        }
        std::memcpy(m_key, key.Data(), key.Size());
        m_keySize = key.Size();
        return true;
    }
    // Two digits make one byte, so 64 characters give a 32-byte key. Odd lengths need their own
    // test: 33 would round down to 16 and pass.
    const std::size_t size = key.Size() / 2;
    if (key.Size() % 2 != 0 || !IsKeySize(size)) {
        return false;
    }
    for (std::size_t i = 0; i < size; ++i) {
        const int high = cHelper::HexDigit(static_cast<char>(key.Data()[2 * i]));
        const int low = cHelper::HexDigit(static_cast<char>(key.Data()[2 * i + 1]));
        if (high < 0 || low < 0) {
            // Wipes the bytes converted before the bad digit.
            ForgetKey();
            return false;
        }
        // "a7" gives 10 * 16 + 7 = 167.
        m_key[i] = static_cast<unsigned char>(high * 16 + low);
    }
    // Set only after the last digit, so a non-zero size means a complete key.
    m_keySize = size;
    return true;
}

bool cAES::Encrypt(const cData& in, cData& out) const {
    // OpenSSL takes the length as an int, so larger input is refused before the casts below.
    if (m_keySize == 0 || in.Size() > static_cast<std::size_t>(INT_MAX)) {
        return false;
    }
    std::vector<unsigned char> sealed(IvSize + in.Size() + TagSize);
    unsigned char* iv = sealed.data();
    unsigned char* body = iv + IvSize;
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    // Every call draws a new IV, because GCM loses its protection when an IV is used twice with
    // one key.
    if (!context || RAND_bytes(iv, static_cast<int>(IvSize)) != 1 ||
        EVP_EncryptInit_ex(context.get(), CipherFor(m_keySize), nullptr, m_key, iv) != 1) {
        return false;
    }
    if (!in.Empty() && EVP_EncryptUpdate(context.get(), body, &length, in.Data(),
                                         static_cast<int>(in.Size())) != 1) {
        return false;
    }
    int tail = 0;
    // The tag exists only after the final step. GCM does not pad, so it lands right behind
    // in.Size() bytes of ciphertext.
    if (EVP_EncryptFinal_ex(context.get(), body + length, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(TagSize),
                            body + in.Size()) != 1) {
        return false;
    }
    // The result is assigned only here, so a failure leaves out as it was.
    out.Assign(sealed.data(), sealed.size());
    return true;
}

bool cAES::Decrypt(const cData& in, cData& out, bool clearOnFailure) const {
    auto fail = [&] {
        if (clearOnFailure) {
            out.Clear();
        }
        return false;
    };
    if (m_keySize == 0 || in.Size() < IvSize + TagSize ||
        in.Size() > static_cast<std::size_t>(INT_MAX)) {
        return fail();
    }
    const unsigned char* iv = in.Data();
    const unsigned char* body = iv + IvSize;
    const std::size_t bodySize = in.Size() - IvSize - TagSize;
    // OpenSSL takes the expected tag through a non-const pointer but does not write it.
    unsigned char tag[TagSize];
    std::memcpy(tag, body + bodySize, TagSize);
    // The spare byte keeps the vector non-empty, so data() is a real pointer even when the message
    // has no body.
    Plain plain(bodySize + 1);
    CipherContext context(EVP_CIPHER_CTX_new());
    int length = 0;
    if (!context ||
        EVP_DecryptInit_ex(context.get(), CipherFor(m_keySize), nullptr, m_key, iv) != 1) {
        return fail();
    }
    if (bodySize > 0 && EVP_DecryptUpdate(context.get(), plain.bytes.data(), &length, body,
                                          static_cast<int>(bodySize)) != 1) {
        return fail();
    }
    int tail = 0;
    // The final step checks the tag, which must be set before it. Until it succeeds the decrypted
    // bytes are unverified and stay in the private buffer.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(TagSize), tag) !=
            1 ||
        EVP_DecryptFinal_ex(context.get(), plain.bytes.data() + length, &tail) != 1) {
        return fail();
    }
    out.Assign(plain.bytes.data(), bodySize);
    return true;
}

} // namespace fwk
