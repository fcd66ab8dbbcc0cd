#pragma once

#include "fwk/cData.h"

#include <string>

namespace fwk {

// One X.509 certificate.
class cCertificate2 {
public:
    // Reads the first certificate of a PEM text; false, keeping the certificate held
    // before, when the text holds none.
    bool FromPEM(const std::string& pem);
    // `der` becomes the certificate's DER form; false when none is held.
    bool ToDER(cData& der) const;

private:
    cData m_der;
};

} // namespace fwk
