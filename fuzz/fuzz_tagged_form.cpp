// The object factory's type-tagged byte form, and the byte reader of every
// registered payload: an even first byte reads tagged objects from the rest, an odd
// one picks a type by the second byte and lets it read the rest.
#include "fwk/ISerialize.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cSerializeBuffer.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::vector<std::string> types = fwk::cObjectFactory::RegisteredTypes();
    if (size < 2 || types.empty()) {
        return 0;
    }
    if (data[0] % 2 == 0) {
        fwk::cSerializeBuffer buffer(data + 1, size - 1);
        fwk::ISerialize* object = nullptr;
        while (fwk::cObjectFactory::ReadTagged(buffer, object)) {
            if (object != nullptr) {
                (void)object->ToString("");
                object->Release();
                object = nullptr;
            }
        }
        return 0;
    }
    fwk::ISerialize* object = fwk::cObjectFactory::CreateObject(types[data[1] % types.size()]);
    fwk::cSerializeBuffer buffer(data + 2, size - 2);
    if (object->Deserialize(buffer)) {
        // What was read must write again.
        fwk::cSerializeBuffer again;
        object->Serialize(again);
        (void)object->ToString("");
    }
    object->Release();
    return 0;
}
