/*
 * Encrypts and signs data for local storage, and checks and decrypts it again. Encryption uses an
 * AES-128 provider per name, made from the key store on first request and then kept in
 * m_providers, which owns it until destruction. The signature covers the encrypted bytes, so
 * decryption verifies its input before touching it. The two PEM keys are loaded when first needed,
 * from file names built on the device id.
 */
#include "secureio/cLocalCrypto.h"

#include "cKeyStore.h"

#include "fwk/Cleanse.h"
#include "syskit/sysk.h"

#include <gnutls/gnutls.h>
#include <openssl/evp.h>

#include <iostream>
#include <utility>

namespace cryptClient {

cLocalCrypto::cLocalCrypto(std::function<std::string()> deviceId)
    : m_deviceId(std::move(deviceId)) {}

cLocalCrypto::~cLocalCrypto() {
    for (auto& entry : m_providers) {
        delete entry.second;
    }
    m_providers.Clear();
}

bool cLocalCrypto::GetCryptKey_AES256(const std::string& name, fwk::cData& key,
                                      std::string& error) {
    return cKeyStore::GetKey(name, cKeyStore::KindAes256, key, error);
}

// The returned pointer still belongs to m_providers, so callers must not delete it. When the key
// cannot be had, nothing is cached and the next call tries again.
fwk::cAES* cLocalCrypto::GetCryptProvider_AES128(const std::string& name, std::string& error) {
    fwk::cAES* provider = nullptr;
    if (m_providers.TryGetValue(name, provider)) {
        error.clear();
        return provider;
    }
    fwk::cData key;
    if (!cKeyStore::GetKey(name, cKeyStore::KindAes128, key, error)) {
        return nullptr;
    }
    provider = new fwk::cAES();
    m_providers.SetAt(name, provider);
    provider->SetKey(key, false);
    // The provider has been given the key by now, so the local copy is wiped rather than left in
    // freed memory.
    fwk::Cleanse(key);
    return provider;
}

bool cLocalCrypto::O_Encrpyt(const std::string& name, const fwk::cData& in, fwk::cData& out,
                             fwk::cData& signature, std::string& error) {
    const fwk::cAES* provider = GetCryptProvider_AES128(name, error);
    if (provider == nullptr) {
        error = "GetCryptProvider '" + name + "' failed: " + error;
        return false;
    }
    // GetKey leaves `error` alone when it succeeds, so text from an earlier call could otherwise
    // survive here.
    error.clear();
    // Empty input bypasses the cipher and stays empty, but it is still signed. O_Decrpyt has the
    // matching branch, and the two must change together.
    if (in.Empty()) {
        out = in;
    } else if (!provider->Encrypt(in, out)) {
        error = "encrypt failed";
        return false;
    }
    return SignSMGW_Calc(out, signature, error);
}

bool cLocalCrypto::O_Decrpyt(const std::string& name, const fwk::cData& in, fwk::cData& out,
                             const fwk::cData& signature, std::string& error) {
    const fwk::cAES* provider = GetCryptProvider_AES128(name, error);
    if (provider == nullptr) {
        error = "GetCryptProvider '" + name + "' failed: " + error;
        return false;
    }
    // The check comes before decryption, so `out` is not written when the signature does not
    // match.
    if (!SignSMGW_Verify(in, signature, error)) {
        return false;
    }
    if (in.Empty()) {
        out = in;
    } else if (!provider->Decrypt(in, out, true)) {
        error = "decrypt failed";
        return false;
    }
    return true;
}

bool cLocalCrypto::O_Remove(const std::string& name, std::string& error) {
    error.clear();
    cKeyStore::RemoveKey(name);
    return true;
}

bool cLocalCrypto::SignSMGW_Calc(const fwk::cData& data, fwk::cData& signature,
                                 std::string& error) {
    // The file is read only while the key is invalid, so a failed load is tried again on the next
    // call. Once a key is valid, a changed file or device id has no effect on this object.
    if (!m_privateKey.IsValid()) {
        m_privateKey.FromPEMfile(KeyFilePath(".smgw.privkey.pem"));
        if (!m_privateKey.IsValid()) {
            error = "invalid SMGW private key";
            return false;
        }
    }
    if (!m_privateKey.SignData(data, signature, GNUTLS_DIG_SHA256)) {
        error = "SignSMGW_Calc failed";
        return false;
    }
    return true;
}

bool cLocalCrypto::SignSMGW_Verify(const fwk::cData& data, const fwk::cData& signature,
                                   std::string& error) {
    if (!m_publicKey.IsValid()) {
        m_publicKey.PubFromPEMfile(KeyFilePath(".smgw.pubkey.pem"));
        if (!m_publicKey.IsValid()) {
            std::cout << "SignSMGW_Verify: invalid SMGW public key " << std::endl;
            return false;
        }
    }
    // The digest must match the one in SignSMGW_Calc, which names SHA-256 through GnuTLS while
    // this side names it through OpenSSL.
    if (!m_publicKey.VerifySign(data, signature, EVP_sha256())) {
        error = "SignSMGW_Verify failed";
        return false;
    }
    return true;
}

// The id "box1" with the suffix ".smgw.pubkey.pem" gives "box1.smgw.pubkey.pem" in system
// directory 3. Without a callback the id is empty, which IsPlainName refuses, so the result is an
// empty path.
std::string cLocalCrypto::KeyFilePath(const char* suffix) const {
    // The id comes from the owner, ultimately from a property: it must not lead
    // outside the key directory.
    const std::string deviceId = m_deviceId ? m_deviceId() : std::string();
    if (!cKeyStore::IsPlainName(deviceId)) {
        return "";
    }
    return sysk::GetSystemDir(3) + "/" + deviceId + suffix;
}

} // namespace cryptClient
