#pragma once

#include "fwk/cAES.h"
#include "fwk/cData.h"
#include "fwk/cKeyPair.h"
#include "fwk/cMap.h"
#include "fwk/cX509PrivKey.h"

#include <functional>
#include <string>

namespace cryptClient {

// The crypto client's operations that run in the calling process and need no crypto
// service: named AES keys from the device's key store, AES providers by name,
// encryption followed by a gateway signature and the reverse, and signing and
// checking with the gateway's key files. The key files lie in system directory 3,
// named by the device id with ".smgw.privkey.pem" and ".smgw.pubkey.pem"; each is
// read on first use and again on every use until it gives a usable key.
class cLocalCrypto {
public:
    // `deviceId` gives the device id that names the key files.
    explicit cLocalCrypto(std::function<std::string()> deviceId);
    // Frees every cached provider.
    ~cLocalCrypto();
    cLocalCrypto(const cLocalCrypto&) = delete;
    cLocalCrypto& operator=(const cLocalCrypto&) = delete;

    // The bytes of the named AES-256 key; false with the key store's reason.
    bool GetCryptKey_AES256(const std::string& name, fwk::cData& key, std::string& error);
    // The cached provider of the named AES-128 key, made on first use; null with the
    // key store's reason. The provider stays this object's.
    fwk::cAES* GetCryptProvider_AES128(const std::string& name, std::string& error);
    // `out` = `in` encrypted with the named provider, `signature` = the gateway
    // signature of `out`. Failures: "GetCryptProvider '<name>' failed: <reason>",
    // "encrypt failed", and those of SignSMGW_Calc.
    bool O_Encrpyt(const std::string& name, const fwk::cData& in, fwk::cData& out,
                   fwk::cData& signature, std::string& error);
    // Checks `signature` over `in`, then `out` = `in` decrypted. A signature that does
    // not fit leaves `out` untouched; a failed decryption empties it. Failures: as
    // O_Encrpyt's provider text, those of SignSMGW_Verify, "decrypt failed".
    bool O_Decrpyt(const std::string& name, const fwk::cData& in, fwk::cData& out,
                   const fwk::cData& signature, std::string& error);
    // Removes the named key from the key store; a provider cached for it stays.
    // Always true.
    bool O_Remove(const std::string& name, std::string& error);
    // The gateway signature (SHA-256) of `data`. Failures: "invalid SMGW private key",
    // "SignSMGW_Calc failed".
    bool SignSMGW_Calc(const fwk::cData& data, fwk::cData& signature, std::string& error);
    // Whether `signature` is the gateway signature of `data`. Without a usable public
    // key the line "SignSMGW_Verify: invalid SMGW public key " goes to standard
    // output and `error` is untouched; a signature that does not fit gives
    // "SignSMGW_Verify failed".
    bool SignSMGW_Verify(const fwk::cData& data, const fwk::cData& signature, std::string& error);

private:
    // The key file's path, or "" when the device id cannot stand in a file name.
    std::string KeyFilePath(const char* suffix) const;

    std::function<std::string()> m_deviceId;
    fwk::cMap<std::string, fwk::cAES*> m_providers;
    fwk::cX509PrivKey m_privateKey;
    fwk::cKeyPair m_publicKey;
};

} // namespace cryptClient
