// The crypto wrappers: SHA-256 known answers, AES sealing and its refusal of changed
// bytes, signing and checking with PEM key files, certificates from PEM, and the bus
// key read without being made.
#include "fwk/cAES.h"
#include "fwk/cBusKey.h"
#include "fwk/cCertificate2.h"
#include "fwk/cFile.h"
#include "fwk/cKeyPair.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwk/cX509PrivKey.h"
#include "fwktest/KeyPems.h"
#include "fwktest/TempDir.h"

#include <gnutls/gnutls.h>
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <sys/stat.h>

#include <string>

namespace {

// The separator and letter case are settings of the cData object itself, so they are changed on a
// copy. The result has the same form as the digests in the table.
std::string HexOfData(const fwk::cData& data) {
    fwk::cData copy = data;
    copy.SetSeparator("");
    copy.SetHexLowerCase(true);
    return copy.ToString();
}

// input is a std::string and not a char pointer so that it can carry a zero byte.
struct HashCase {
    const char* name;
    std::string input;
    const char* digest;
};

void PrintTo(const HashCase& c, std::ostream* out) {
    *out << c.name;
}

class Sha256 : public testing::TestWithParam<HashCase> {};

// Hashes the same input through the text and the byte overload, which must agree. The digest's
// length is checked against Size(), which callers can use to know how many bytes to expect.
TEST_P(Sha256, MatchesTheKnownAnswerForTextAndBytes) {
    const HashCase& c = GetParam();
    fwk::cSHA_256 sha;
    fwk::cData fromText;
    fwk::cData fromBytes;
    ASSERT_TRUE(sha.GetHash(c.input, fromText));
    ASSERT_TRUE(sha.GetHash(fwk::cData(c.input), fromBytes));
    EXPECT_EQ(HexOfData(fromText), c.digest);
    EXPECT_EQ(fromBytes, fromText);
    EXPECT_EQ(fromText.Size(), sha.Size());
}

// The two_blocks text is 56 bytes. Padding adds at least 9 more, which makes 65 and spills into a
// second 64-byte block. The embedded zero needs the explicit length 3; without it the string would
// end after "a".
const HashCase kHashCases[] = {
    {"empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"abc", "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"two_blocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
     "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"embedded_zero", std::string("a\0b", 3),
     "59b271ae1bbcb1d31d41929817f4b16fb439eb4f31520b5ad1d5ce98920a7138"},
};

INSTANTIATE_TEST_SUITE_P(KnownAnswers, Sha256, testing::ValuesIn(kHashCases),
                         [](const testing::TestParamInfo<HashCase>& info) {
                             return info.param.name;
                         });

// Gives size bytes counting up from first: Key(16, 0) is 00 to 0F, and Key(32, 2) differs from
// Key(32) in every byte. The keys are predictable on purpose, so that a test can repeat them.
fwk::cData Key(std::size_t size, unsigned char first = 1) {
    std::string bytes;
    for (std::size_t i = 0; i < size; ++i) {
        bytes += static_cast<char>(first + i);
    }
    return fwk::cData(bytes);
}

class AesKeySize : public testing::TestWithParam<std::size_t> {};

TEST_P(AesKeySize, DecryptGivesBackWhatEncryptTook) {
    fwk::cAES aes;
    // The second argument tells whether the key is hexadecimal text; false means raw bytes.
    ASSERT_TRUE(aes.SetKey(Key(GetParam()), false));
    for (const std::string& text : {std::string(), std::string("x"), std::string(1000, 'q')}) {
        fwk::cData sealed;
        ASSERT_TRUE(aes.Encrypt(fwk::cData(text), sealed));
        // Sealing adds only the IV and the tag, with no padding, so one byte of text gives IvSize
        // + 1 + TagSize. Empty text still gives an IV and a tag, and must open again.
        EXPECT_EQ(sealed.Size(), fwk::cAES::IvSize + text.size() + fwk::cAES::TagSize);
        fwk::cData opened;
        ASSERT_TRUE(aes.Decrypt(sealed, opened, true));
        EXPECT_EQ(opened.ToByteString(), text);
    }
}

// The key sizes in bytes of AES-128, AES-192 and AES-256.
INSTANTIATE_TEST_SUITE_P(Aes, AesKeySize, testing::Values(16, 24, 32));

// Key and text are the same both times, so only a new IV can make the results differ. A fixed IV
// would show a reader which messages are equal.
TEST(Aes, EveryEncryptionDrawsAFreshIv) {
    fwk::cAES aes;
    ASSERT_TRUE(aes.SetKey(Key(32), false));
    fwk::cData first;
    fwk::cData second;
    ASSERT_TRUE(aes.Encrypt(fwk::cData(std::string("same")), first));
    ASSERT_TRUE(aes.Encrypt(fwk::cData(std::string("same")), second));
    EXPECT_NE(first, second);
}

TEST(Aes, RefusesAChangedByteAnywhereAndAWrongKey) {
    fwk::cAES aes;
    ASSERT_TRUE(aes.SetKey(Key(32), false));
    fwk::cData sealed;
    ASSERT_TRUE(aes.Encrypt(fwk::cData(std::string("secret payload")), sealed));
    // One position in the IV, in the ciphertext and in the tag.
    for (std::size_t at : {std::size_t{0}, fwk::cAES::IvSize + 3, sealed.Size() - 1}) {
        std::string bytes = sealed.ToByteString();
        bytes[at] = static_cast<char>(bytes[at] ^ 0x01);
        // The third argument decides what a failed Decrypt does to the output: false leaves "kept"
        // in place, true empties it.
        fwk::cData out(std::string("kept"));
        EXPECT_FALSE(aes.Decrypt(fwk::cData(bytes), out, false)) << "byte " << at;
        EXPECT_EQ(out.ToByteString(), "kept");
        EXPECT_FALSE(aes.Decrypt(fwk::cData(bytes), out, true));
        EXPECT_TRUE(out.Empty());
    }
    fwk::cAES other;
    ASSERT_TRUE(other.SetKey(Key(32, 2), false));
    fwk::cData out;
    EXPECT_FALSE(other.Decrypt(sealed, out, true));
    // One byte less than an IV and a tag, the size of sealed empty text. Nothing shorter can be
    // split into its parts, so it must be refused.
    std::string cut = sealed.ToByteString().substr(0, fwk::cAES::IvSize + fwk::cAES::TagSize - 1);
    EXPECT_FALSE(aes.Decrypt(fwk::cData(cut), out, true));
}

TEST(Aes, TakesOnlyWholeKeysOfTheThreeSizes) {
    fwk::cAES aes;
    fwk::cData sealed;
    EXPECT_FALSE(aes.Encrypt(fwk::cData(std::string("x")), sealed));
    EXPECT_FALSE(aes.SetKey(Key(15), false));
    EXPECT_FALSE(aes.SetKey(Key(33), false));
    EXPECT_FALSE(aes.HasKey());
    // 32 characters is the right length for a 16-byte key in hexadecimal, so only the "g" is at
    // fault. A refused key must not leave a partial one behind.
    EXPECT_FALSE(aes.SetKey(fwk::cData(std::string(31, '0') + "g"), true));
    EXPECT_FALSE(aes.HasKey());

    // The same key as bytes and as hexadecimal text opens what the other sealed.
    fwk::cAES fromHex;
    // Mixes small and capital digits, so both must be read. The bytes are 00 to 0F, the same as
    // Key(16, 0).
    ASSERT_TRUE(fromHex.SetKey(fwk::cData(std::string("000102030405060708090a0B0c0D0e0F")), true));
    ASSERT_TRUE(aes.SetKey(Key(16, 0), false));
    ASSERT_TRUE(aes.Encrypt(fwk::cData(std::string("hex")), sealed));
    fwk::cData opened;
    ASSERT_TRUE(fromHex.Decrypt(sealed, opened, true));
    EXPECT_EQ(opened.ToByteString(), "hex");
}

class KeyFiles : public testing::Test {
protected:
    // Runs before each test, so each has its own key pair and folder. Both files come from one
    // MakeKeyPems call because a second call makes an unrelated pair.
    void SetUp() override {
        const fwktest::KeyPems pems = fwktest::MakeKeyPems();
        Write(m_dir.File("priv.pem"), pems.privateKey);
        Write(m_dir.File("pub.pem"), pems.publicKey);
    }
    // ASSERT_TRUE can only be used in a function that returns void, and on failure it leaves just
    // this helper. When that happens during SetUp, GoogleTest does not run the test body.
    static void Write(const std::string& path, const std::string& text) {
        ASSERT_TRUE(fwk::cFile::WriteAtomic(path, text.data(), text.size(), 0600));
    }
    fwktest::TempDir m_dir;
};

TEST_F(KeyFiles, ASignatureFitsItsDataUnderTheMatchingKeyOnly) {
    fwk::cX509PrivKey priv;
    fwk::cKeyPair pub;
    ASSERT_TRUE(priv.FromPEMfile(m_dir.File("priv.pem")));
    ASSERT_TRUE(pub.PubFromPEMfile(m_dir.File("pub.pem")));
    const fwk::cData data(std::string("meter reading 42"));
    fwk::cData signature;
    // Signing names its hash by a GnuTLS constant and checking by an OpenSSL one. Both must mean
    // the same hash, here SHA-256, or a good signature would be refused.
    ASSERT_TRUE(priv.SignData(data, signature, GNUTLS_DIG_SHA256));
    EXPECT_TRUE(pub.VerifySign(data, signature, EVP_sha256()));
    EXPECT_FALSE(
        pub.VerifySign(fwk::cData(std::string("meter reading 43")), signature, EVP_sha256()));

    std::string changed = signature.ToByteString();
    // Flips one bit in the middle, so the signature keeps its length and cannot be refused for its
    // size alone.
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
    EXPECT_FALSE(pub.VerifySign(data, fwk::cData(changed), EVP_sha256()));
    EXPECT_FALSE(pub.VerifySign(data, fwk::cData(), EVP_sha256()));

    fwk::cData empty;
    // Empty data is valid input to sign, unlike the empty signature refused above.
    ASSERT_TRUE(priv.SignData(fwk::cData(), empty, GNUTLS_DIG_SHA256));
    EXPECT_TRUE(pub.VerifySign(fwk::cData(), empty, EVP_sha256()));

    // Another key pair's public key does not accept it.
    Write(m_dir.File("other.pem"), fwktest::MakeKeyPems().publicKey);
    fwk::cKeyPair other;
    ASSERT_TRUE(other.PubFromPEMfile(m_dir.File("other.pem")));
    EXPECT_FALSE(other.VerifySign(data, signature, EVP_sha256()));
}

TEST_F(KeyFiles, AMissingOrWrongFileLeavesTheKeyAsItWas) {
    fwk::cX509PrivKey priv;
    fwk::cKeyPair pub;
    fwk::cData signature;
    EXPECT_FALSE(priv.FromPEMfile(m_dir.File("none.pem")));
    EXPECT_FALSE(priv.IsValid());
    EXPECT_FALSE(priv.SignData(fwk::cData(std::string("x")), signature, GNUTLS_DIG_SHA256));
    EXPECT_FALSE(pub.PubFromPEMfile(m_dir.File("none.pem")));
    // Each file holds the other kind of key.
    EXPECT_FALSE(priv.FromPEMfile(m_dir.File("pub.pem")));
    EXPECT_FALSE(pub.PubFromPEMfile(m_dir.File("priv.pem")));
    EXPECT_FALSE(pub.IsValid());

    ASSERT_TRUE(priv.FromPEMfile(m_dir.File("priv.pem")));
    // A failed load must not discard the key loaded just before, so the new file has to be read
    // completely before it replaces anything.
    EXPECT_FALSE(priv.FromPEMfile(m_dir.File("pub.pem")));
    EXPECT_TRUE(priv.IsValid());
}

TEST(Certificate, DerIsTheBodyOfThePem) {
    const std::string pem = fwktest::MakeKeyPems().certificate;
    fwk::cCertificate2 certificate;
    fwk::cData der;
    EXPECT_FALSE(certificate.ToDER(der));
    ASSERT_TRUE(certificate.FromPEM(pem));
    ASSERT_TRUE(certificate.ToDER(der));

    const std::string begin = "-----BEGIN CERTIFICATE-----";
    const std::string end = "-----END CERTIFICATE-----";
    // Points just past the BEGIN marker. The text up to the END marker still has its line breaks,
    // so FromBase64 has to accept them.
    const std::size_t from = pem.find(begin) + begin.size();
    fwk::cData body;
    ASSERT_TRUE(body.FromBase64(pem.substr(from, pem.find(end) - from)));
    EXPECT_EQ(der, body);

    // AAAA is correct base64 for three zero bytes but no certificate, so the refusal has to come
    // from parsing the content and not from decoding.
    EXPECT_FALSE(
        certificate.FromPEM("-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n"));
    EXPECT_FALSE(certificate.FromPEM(""));
    fwk::cData again;
    // Both refused texts must leave the first certificate loaded, with the same bytes as before.
    ASSERT_TRUE(certificate.ToDER(again));
    EXPECT_EQ(again, der);
}

// A tool reads the box's key and never makes one where there is none: a key made then
// could not be the box's. Once the key is there, reading gives what making gave.
TEST(BusKey, ReadNeverMakesTheKey) {
    const fwktest::TempDir dir;
    // The keys folder does not exist yet, so Get has to make it along with the file.
    const std::string path = dir.File("keys/bus.key");
    // The properties are shared by the whole process, so the entry is removed at the end; the
    // folder it names goes away with dir.
    fwk::fwkProperties().SetStringForKey("bus.key-file", path);
    fwk::cData key;
    std::string error;
    // Read has to come before Get here, since Get makes the key and the missing case could no
    // longer be seen.
    EXPECT_FALSE(fwk::cBusKey::Read(key, error));
    EXPECT_EQ(error, "cannot be read: No such file or directory: " + path);
    // stat gives a nonzero result when the folder is missing, which shows that Read did not
    // prepare the path either.
    struct stat info {};
    EXPECT_NE(::stat(dir.File("keys").c_str(), &info), 0) << "not even its folder";

    fwk::cData made;
    ASSERT_TRUE(fwk::cBusKey::Get(made, error)) << error;
    ASSERT_TRUE(fwk::cBusKey::Read(key, error)) << error;
    EXPECT_EQ(key.ToByteString(), made.ToByteString());
    EXPECT_EQ(key.Size(), fwk::cBusKey::kKeyBytes);
    fwk::fwkProperties().RemoveKey("bus.key-file");
}

} // namespace
