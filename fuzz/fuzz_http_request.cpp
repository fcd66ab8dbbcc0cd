// The HTTP reader: any bytes, in two pieces split where the first byte says.
#include "wirekit/cHttpBase.h"
#include "wirekit/cHttpParser.h"

#include <cstddef>
#include <cstdint>

namespace {
// Continue only calls Next again; a result other than Message and Continue ends the loop, and the
// caller isn't told which.
void Drain(cHttpParser& parser) {
    for (;;) {
        const cHttpParser::Result result = parser.Next();
        if (result == cHttpParser::Result::Message) {
            cHttpBase* message = parser.TakeMessage();
            std::string header;
            message->GetHeader("Content-Length", header);
            (void)message->ToString("");
            message->Release();
        } else if (result != cHttpParser::Result::Continue) {
            return;
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // At most size - 1, the count of bytes after the first, so neither piece overruns: size 5 and
    // first byte 7 give 2 and 2.
    const std::size_t split = data[0] % size;
    const char* bytes = reinterpret_cast<const char*>(data + 1);
    cHttpParser parser;
    parser.Append(bytes, split);
    Drain(parser);
    // Goes to the same parser, however the first Drain ended, so a message may span the split.
    parser.Append(bytes + split, size - 1 - split);
    Drain(parser);
    return 0;
}
