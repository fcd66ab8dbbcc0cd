#include "fwk/cObjectFactory.h"

#include "fwk/ISerialize.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_string.h"

#include <cstdint>
#include <map>

namespace fwk {

namespace {
std::map<std::string, IRegisterObject*>& Registry() {
    // Built on first use: libraries register from their static constructors, in
    // whatever order the loader runs them.
    static auto* registry = new std::map<std::string, IRegisterObject*>();
    return *registry;
}

// Objects nest inside objects (lists of lists, results that hold lists); every level
// takes stack, so bytes from a peer may not nest without end.
constexpr int kMaxNesting = 32;
int g_nesting = 0;
} // namespace

bool cObjectFactory::RegisterObject(const std::string& typeName, IRegisterObject* creator) {
    if (creator == nullptr || !Registry().emplace(typeName, creator).second) {
        cTracepoint::Call("FWK", "010", 1, "type registered twice: " + typeName, "", __FILE__, __LINE__);
        return false;
    }
    return true;
}

ISerialize* cObjectFactory::CreateObject(const std::string& typeName) {
    auto it = Registry().find(typeName);
    return it == Registry().end() ? nullptr : it->second->CreateObject();
}

bool cObjectFactory::IsRegistered(const std::string& typeName) { return Registry().count(typeName) != 0; }

std::vector<std::string> cObjectFactory::RegisteredTypes() {
    std::vector<std::string> names;
    for (const auto& entry : Registry()) {
        names.push_back(entry.first);
    }
    return names;
}

bool cObjectFactory::Serialize(const ISerialize& object, cSerializeBuffer& buffer) {
    // The object writes in place after its name and a length, which is filled in once
    // its bytes are counted: no copy of them at each level of nesting.
    const std::size_t start = buffer.Size();
    s_string(object.TypeName()).Serialize(buffer);
    const std::size_t lengthAt = buffer.Size();
    buffer.WriteInt(std::uint32_t{0});
    const std::size_t bodyAt = buffer.Size();
    if (!object.Serialize(buffer) || buffer.Size() - bodyAt > UINT32_MAX) {
        buffer.Truncate(start);
        return false;
    }
    return buffer.WriteIntAt(lengthAt, static_cast<std::uint32_t>(buffer.Size() - bodyAt));
}

ISerialize* cObjectFactory::Deserialize(cSerializeBuffer& buffer) {
    ISerialize* object = nullptr;
    ReadTagged(buffer, object);
    return object;
}

bool cObjectFactory::ReadTagged(cSerializeBuffer& buffer, ISerialize*& object) {
    object = nullptr;
    s_string typeName;
    std::uint32_t length = 0;
    if (!typeName.Deserialize(buffer) || !buffer.ReadInt(length)) {
        return false;
    }
    const unsigned char* bytes = buffer.Take(length);
    if (bytes == nullptr) {
        return false;
    }
    if (g_nesting >= kMaxNesting) {
        cTracepoint::Call("FWK", "013", 1, "objects nested too deep: " + typeName.str(), "", __FILE__, __LINE__);
        return true;
    }
    auto creator = Registry().find(typeName);
    if (creator == Registry().end()) {
        cTracepoint::Call("FWK", "011", 1, "unknown type " + typeName.str(), "", __FILE__, __LINE__);
        return true;
    }
    // The object reads only its own bytes, never past its tagged length, and it and
    // the lists it holds share one budget of the heap with the read around them.
    cReadBudget budget(length);
    if (!budget.Take(creator->second->ObjectSize())) {
        cTracepoint::Call("FWK", "014", 1, "read makes too much: " + typeName.str(), "", __FILE__, __LINE__);
        return false;
    }
    object = creator->second->CreateObject();
    // Read where the bytes lie in the buffer around it: a copy at every level of
    // nesting would make the frame's bytes again for each.
    cSerializeBuffer body = cSerializeBuffer::View(bytes, length);
    ++g_nesting;
    const bool read = object->Deserialize(body);
    --g_nesting;
    if (!read) {
        cTracepoint::Call("FWK", "012", 1, "unreadable " + typeName.str(), "", __FILE__, __LINE__);
        object->Release();
        object = nullptr;
    }
    return true;
}

std::string cObjectFactory::ToString(const ISerialize* object, const std::string& /*format*/) {
    return object != nullptr ? object->TypeName() : "null";
}

} // namespace fwk
