// The bus frame decoder: a frame's body read as a message, every payload type known;
// and the same bytes read as a stored password digest, which travels inside a user.
#include "fwk/cData.h"
#include "fwk/cMsg.h"
#include "fwk/cPasswordHash.h"
#include "fwk/cSerializeBuffer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fwk::cSerializeBuffer body(data, size);
    fwk::cMsg msg;
    if (msg.Deserialize(body)) {
        (void)msg.ToString("");
    }
    fwk::cPasswordHash digest;
    if (fwk::cPasswordHash::FromBytes(fwk::cData(data, size), digest)) {
        (void)digest.ToBytes();
    }
    return 0;
}
