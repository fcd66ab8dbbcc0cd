#pragma once

// What the factory data set is made of, for the schema steps and the tests.

#include "fwk/cData.h"

#include <string>

namespace kmb {

// The certificate authority that the user profiles "kvr-service" and
// "kvr-consumer" carry, in PEM form.
extern const std::string KVR_Issuer_Cert_PEM;

// The DER form of a PEM certificate; false with a reason and a level-1 trace (and
// `der` empty) when the text holds no certificate.
bool IssuerCertDer(const std::string& pem, fwk::cData& der, std::string& error);

// The initial password of the system users (property "kmb.initial-password");
// false with a progress trace when the deployment provides none.
bool InitialPassword(std::string& password);

} // namespace kmb
