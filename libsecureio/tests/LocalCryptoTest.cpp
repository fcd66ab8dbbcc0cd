// The crypto client's local operations: gateway signatures from the key files, named
// keys from the key store, and encryption under a named key with a signature.
#include "fwk/cFile.h"
#include "fwk/cPropertyList.h"
#include "fwktest/KeyPems.h"
#include "fwktest/TempDir.h"
#include "secureio/cLocalCrypto.h"
#include "syskit/sysk.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

namespace {

// Exercises the crypto client against real key files under a temporary root. SetUp points the
// shared sysk.root property at that root and TearDown takes it away again, so each body must
// create its files in between. Most tests write a PEM pair for a device id, sign or encrypt
// through m_crypto, then feed the result back to the verifying or decrypting call. Errors come
// back as text in m_error, which the bodies preset to tell a cleared message from an untouched
// one. Second clients built in a body share the files but not the keys held in memory.
class LocalCrypto : public testing::Test {
protected:
    // The test framework builds the fixture, m_crypto included, before it calls SetUp. A client
    // that looked up its key folder in its constructor would therefore miss this root.
    void SetUp() override { fwk::fwkProperties().SetStringForKey("sysk.root", m_root.Path()); }
    void TearDown() override { fwk::fwkProperties().RemoveKey("sysk.root"); }

    // Asked anew on each call because the folder depends on sysk.root; it is only meaningful
    // between SetUp and TearDown.
    static std::string KeyDir() { return sysk::GetSystemDir(3); }
    static void WriteFile(const std::string& name, const std::string& text) {
        const std::string path = KeyDir() + "/" + name;
        // A failed ASSERT in a void helper leaves the helper only. The calling test is marked as
        // failed but runs on.
        ASSERT_TRUE(fwk::cFile::WriteAtomic(path, text.data(), text.size(), 0600));
    }
    // The gateway key files of the device id.
    void WriteGatewayKeys(const std::string& deviceId) {
        // Both files come from one call, so the public key belongs to the private key and
        // signatures can be verified.
        const fwktest::KeyPems pems = fwktest::MakeKeyPems();
        WriteFile(deviceId + ".smgw.privkey.pem", pems.privateKey);
        WriteFile(deviceId + ".smgw.pubkey.pem", pems.publicKey);
    }

    fwktest::TempDir m_root;
    std::string m_deviceId = "DEV1";
    // Declared after m_deviceId, so the string read by the callback is built before the client and
    // destroyed after it. The callback returns the value current at the time of the call, which
    // lets a test change the id later.
    cryptClient::cLocalCrypto m_crypto{[this] { return m_deviceId; }};
    std::string m_error;
};

const fwk::cData kData(std::string("switch table 7"));

TEST_F(LocalCrypto, SignsWithTheDevicesKeyFilesAndChecksTheSignature) {
    WriteGatewayKeys("DEV1");
    fwk::cData signature;
    ASSERT_TRUE(m_crypto.SignSMGW_Calc(kData, signature, m_error)) << m_error;
    EXPECT_TRUE(m_crypto.SignSMGW_Verify(kData, signature, m_error));
    EXPECT_EQ(m_error, "");

    // The data differs from kData in its last character only, which is enough to break the
    // signature.
    EXPECT_FALSE(
        m_crypto.SignSMGW_Verify(fwk::cData(std::string("switch table 8")), signature, m_error));
    EXPECT_EQ(m_error, "SignSMGW_Verify failed");
}

TEST_F(LocalCrypto, WithoutAPrivateKeyFileEverySigningTriesAgain) {
    fwk::cData signature;
    for (int i = 0; i < 2; ++i) {
        // Cleared in each round, so the second message must come from the second attempt and
        // cannot be left over from the first.
        m_error.clear();
        EXPECT_FALSE(m_crypto.SignSMGW_Calc(kData, signature, m_error));
        EXPECT_EQ(m_error, "invalid SMGW private key");
    }
    // A file that exists but holds no PEM key is refused as well.
    WriteFile("DEV1.smgw.privkey.pem", "not a key");
    EXPECT_FALSE(m_crypto.SignSMGW_Calc(kData, signature, m_error));
    // Keys of another device id are not the gateway's.
    WriteGatewayKeys("DEV2");
    EXPECT_FALSE(m_crypto.SignSMGW_Calc(kData, signature, m_error));

    // This overwrites the unusable file. The same client has failed four times by now and still
    // succeeds, so a failed load must not be remembered.
    WriteGatewayKeys("DEV1");
    // A successful signing leaves the error text alone, so callers must go by the return value and
    // not by an empty message.
    m_error = "untouched";
    ASSERT_TRUE(m_crypto.SignSMGW_Calc(kData, signature, m_error));
    EXPECT_EQ(m_error, "untouched");
    // Once loaded the key stays, even when its file goes.
    ASSERT_TRUE(fwk::cFile::Delete(KeyDir() + "/DEV1.smgw.privkey.pem"));
    EXPECT_TRUE(m_crypto.SignSMGW_Calc(kData, signature, m_error));
}

TEST_F(LocalCrypto, WithoutAPublicKeyFileTheCheckFailsAndSaysSoOnStandardOutput) {
    m_error = "untouched";
    // Capturing starts just before the call and ends with GetCapturedStdout, so the compared text
    // is the output of this one check.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(m_crypto.SignSMGW_Verify(kData, fwk::cData(std::string("sig")), m_error));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "SignSMGW_Verify: invalid SMGW public key \n");
    // The caller gets only false here: the reason goes to standard output and m_error keeps its
    // old text.
    EXPECT_EQ(m_error, "untouched");
}

TEST_F(LocalCrypto, ADeviceIdThatIsNoPlainFileNameNamesNoKeyFile) {
    // A key pair one folder up, where "../DEV1" would point.
    const fwktest::KeyPems pems = fwktest::MakeKeyPems();
    const std::string outside = sysk::GetSystemDir(1) + "/DEV1.smgw.privkey.pem";
    // A valid key is stored outside, so the refusal below cannot be blamed on damaged key text.
    ASSERT_TRUE(fwk::cFile::WriteAtomic(outside, pems.privateKey.data(), pems.privateKey.size()));
    m_deviceId = "../data/DEV1";
    fwk::cData signature;
    EXPECT_FALSE(m_crypto.SignSMGW_Calc(kData, signature, m_error));
    // The message is the same as for a missing file; the caller cannot tell a rejected id from an
    // absent key.
    EXPECT_EQ(m_error, "invalid SMGW private key");
}

TEST_F(LocalCrypto, EncryptsUnderANamedKeyAndDecryptsWhatItSigned) {
    WriteGatewayKeys("DEV1");
    fwk::cData sealed;
    fwk::cData signature;
    ASSERT_TRUE(m_crypto.O_Encrpyt("profiles", kData, sealed, signature, m_error)) << m_error;
    EXPECT_EQ(m_error, "");
    EXPECT_NE(sealed, kData);
    // The signature covers the ciphertext, not the plaintext, so it can be checked without the
    // named key.
    EXPECT_TRUE(m_crypto.SignSMGW_Verify(sealed, signature, m_error));

    fwk::cData opened;
    ASSERT_TRUE(m_crypto.O_Decrpyt("profiles", sealed, opened, signature, m_error)) << m_error;
    EXPECT_EQ(opened, kData);

    // Another process with the same key store and key files reads it too.
    cryptClient::cLocalCrypto other([] { return std::string("DEV1"); });
    fwk::cData again;
    // This client has cached nothing yet, so it must take the "profiles" key from the store. A key
    // held only in the first client's memory would fail here.
    ASSERT_TRUE(other.O_Decrpyt("profiles", sealed, again, signature, m_error)) << m_error;
    EXPECT_EQ(again, kData);
}

TEST_F(LocalCrypto, EmptyDataIsSignedAndComesBackEmpty) {
    WriteGatewayKeys("DEV1");
    // Filled beforehand to prove that the output is emptied and not merely left alone.
    fwk::cData sealed(std::string("old"));
    fwk::cData signature;
    ASSERT_TRUE(m_crypto.O_Encrpyt("profiles", fwk::cData(), sealed, signature, m_error));
    // Empty input gives empty ciphertext, with no padding or prefix added, yet the signature over
    // zero bytes is a real one and verifies.
    EXPECT_TRUE(sealed.Empty());
    EXPECT_TRUE(m_crypto.SignSMGW_Verify(fwk::cData(), signature, m_error));
    fwk::cData opened(std::string("old"));
    ASSERT_TRUE(m_crypto.O_Decrpyt("profiles", sealed, opened, signature, m_error));
    EXPECT_TRUE(opened.Empty());
}

TEST_F(LocalCrypto, DecryptsNothingUnlessSignatureAndCiphertextFit) {
    WriteGatewayKeys("DEV1");
    fwk::cData sealed;
    fwk::cData signature;
    ASSERT_TRUE(m_crypto.O_Encrpyt("profiles", kData, sealed, signature, m_error));

    fwk::cData opened(std::string("kept"));
    fwk::cData otherSignature;
    // A genuine signature by the right key, but over the plaintext. Decryption expects one over
    // the ciphertext and refuses it.
    ASSERT_TRUE(m_crypto.SignSMGW_Calc(kData, otherSignature, m_error));
    EXPECT_FALSE(m_crypto.O_Decrpyt("profiles", sealed, opened, otherSignature, m_error));
    EXPECT_EQ(m_error, "SignSMGW_Verify failed");
    // A failed signature check leaves the output as it was, whereas the failed decryption further
    // down empties it.
    EXPECT_EQ(opened.ToByteString(), "kept");

    // Changed bytes signed anew pass the check but not the decryption.
    std::string bytes = sealed.ToByteString();
    // Flips the lowest bit of the middle byte, for example 0x40 to 0x41, and keeps the length.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    const fwk::cData changed(bytes);
    ASSERT_TRUE(m_crypto.SignSMGW_Calc(changed, otherSignature, m_error));
    EXPECT_FALSE(m_crypto.O_Decrpyt("profiles", changed, opened, otherSignature, m_error));
    EXPECT_EQ(m_error, "decrypt failed");
    EXPECT_TRUE(opened.Empty());
}

TEST_F(LocalCrypto, TheProviderIsCachedAndOutlivesTheRemovalOfItsKey) {
    WriteGatewayKeys("DEV1");
    fwk::cAES* provider = m_crypto.GetCryptProvider_AES128("session", m_error);
    ASSERT_NE(provider, nullptr) << m_error;
    m_error = "stale";
    // The second call returns the same pointer. The client keeps ownership, so callers must not
    // delete it.
    EXPECT_EQ(m_crypto.GetCryptProvider_AES128("session", m_error), provider);
    // Unlike SignSMGW_Calc, this call clears an old message on success, even when the provider
    // comes from the cache.
    EXPECT_EQ(m_error, "");

    fwk::cData sealed;
    fwk::cData signature;
    ASSERT_TRUE(m_crypto.O_Encrpyt("session", kData, sealed, signature, m_error));
    ASSERT_TRUE(m_crypto.O_Remove("session", m_error));
    EXPECT_EQ(m_error, "");
    EXPECT_FALSE(fwk::cFile::Exists(KeyDir() + "/session.key2"));

    // This client still has the old key; a new one gets a new key, which cannot open it.
    fwk::cData opened;
    ASSERT_TRUE(m_crypto.O_Decrpyt("session", sealed, opened, signature, m_error));
    EXPECT_EQ(opened, kData);
    cryptClient::cLocalCrypto fresh([] { return std::string("DEV1"); });
    // The signature still passes because the gateway files are unchanged. The failure comes from
    // the decryption, as the fresh client has made a new "session" key.
    EXPECT_FALSE(fresh.O_Decrpyt("session", sealed, opened, signature, m_error));
    EXPECT_EQ(m_error, "decrypt failed");
}

TEST_F(LocalCrypto, NamedKeysAreMadeOnFirstUseAndKeptPrivate) {
    fwk::cData key;
    ASSERT_TRUE(m_crypto.GetCryptKey_AES256("backup", key, m_error)) << m_error;
    // 256 bits are 32 bytes.
    EXPECT_EQ(key.Size(), 32u);
    fwk::cData again;
    ASSERT_TRUE(m_crypto.GetCryptKey_AES256("backup", again, m_error));
    EXPECT_EQ(again, key);

    struct stat info {};
    ASSERT_EQ(::stat((KeyDir() + "/backup.key3").c_str(), &info), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The same name of the other kind is another key.
    fwk::cAES* provider = m_crypto.GetCryptProvider_AES128("backup", m_error);
    ASSERT_NE(provider, nullptr);
    // The two kinds differ by file suffix, .key2 with 16 bytes and .key3 with 32, so one name can
    // serve both without a clash.
    EXPECT_EQ(fwk::cFile::GetSize(KeyDir() + "/backup.key2"), 16u);
}

TEST_F(LocalCrypto, BadNamesAndDamagedKeysAreRefusedAndNothingIsOverwritten) {
    WriteGatewayKeys("DEV1");
    fwk::cData key(std::string("untouched"));
    // Covers an empty name, a climb out of the folder, a subfolder, a leading dot and a name of 65
    // characters.
    for (const std::string& name : {std::string(), std::string("../backup"), std::string("a/b"),
                                    std::string(".hidden"), std::string(65, 'k')}) {
        EXPECT_FALSE(m_crypto.GetCryptKey_AES256(name, key, m_error)) << name;
        EXPECT_EQ(m_error, "invalid key name '" + name + "'");
        EXPECT_EQ(key.ToByteString(), "untouched");
    }

    WriteFile("short.key3", "0123456789");
    EXPECT_FALSE(m_crypto.GetCryptKey_AES256("short", key, m_error));
    EXPECT_EQ(m_error, "key 'short' cannot be read or is damaged");
    // The 10-byte file stays in place. Putting a new key there would make data sealed under the
    // old one unreadable for good.
    EXPECT_EQ(fwk::cFile::GetSize(KeyDir() + "/short.key3"), 10u);

    WriteFile("short.key2", "0123456789");
    fwk::cData sealed;
    fwk::cData signature;
    EXPECT_FALSE(m_crypto.O_Encrpyt("short", kData, sealed, signature, m_error));
    EXPECT_EQ(m_error, "GetCryptProvider 'short' failed: key 'short' cannot be read or is damaged");
    // No valid signature exists at this point, yet the error names the key: the key is looked up
    // before the signature is checked.
    EXPECT_FALSE(m_crypto.O_Decrpyt("../x", sealed, sealed, signature, m_error));
    EXPECT_EQ(m_error, "GetCryptProvider '../x' failed: invalid key name '../x'");
}

} // namespace
