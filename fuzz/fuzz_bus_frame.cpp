// The bus frame decoder: a frame's body read as a message, every payload type known.
#include "fwk/cMsg.h"
#include "fwk/cSerializeBuffer.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fwk::cSerializeBuffer body(data, size);
    fwk::cMsg msg;
    if (msg.Deserialize(body)) {
        (void)msg.ToString("");
    }
    return 0;
}
