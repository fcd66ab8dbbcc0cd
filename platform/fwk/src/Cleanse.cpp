#include "fwk/Cleanse.h"

#include "fwk/cData.h"

#include <openssl/crypto.h>

namespace fwk {

void Cleanse(cData& data) {
    if (!data.Empty()) {
        // The bytes belong to a non-const buffer; only the accessor is const.
        OPENSSL_cleanse(const_cast<unsigned char*>(data.Data()), data.Size());
    }
    data.Clear();
}

} // namespace fwk
