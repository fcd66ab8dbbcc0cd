#pragma once

#include "fwk/cData.h"
#include "fwktest/TempDir.h"

#include <string>

typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

namespace fwktest {

// Certificates made when a test runs, by the system's openssl, on P-256: a CA is
// self-signed, a leaf is issued by a CA made before; each is "<name>.pem" with its
// key "<name>.key" in the folder.
class TestPki {
public:
    explicit TestPki(const TempDir& dir) : m_dir(dir) {}

    // False when openssl failed (then and for every later call).
    bool MakeCa(const std::string& name);
    bool MakeLeaf(const std::string& name, const std::string& ca);
    bool Ok() const { return m_ok; }
    std::string F(const std::string& name) const { return m_dir.File(name); }

private:
    const TempDir& m_dir;
    bool m_ok = true;
};

// Stands in for the crypto service in a TLS test: signs with one key file and
// verifies a peer's chain against one CA.
class TestKeys {
public:
    TestKeys(const std::string& keyFile, const std::string& caFile);
    ~TestKeys();
    TestKeys(const TestKeys&) = delete;
    TestKeys& operator=(const TestKeys&) = delete;

    bool Sign(const fwk::cData& hash, fwk::cData& signature) const;
    bool Verify(const fwk::cData* certs, unsigned int count) const;

private:
    EVP_PKEY* m_key = nullptr;
    X509* m_ca = nullptr;
};

} // namespace fwktest
