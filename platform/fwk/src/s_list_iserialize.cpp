/*
 * Keeps a list of reference-counted objects and holds one reference for each entry. Copying shares
 * the objects and adds references, while clearing releases them. In a buffer the list is a
 * version, a count and the objects, which the object factory writes and recreates.
 */
#include "fwk/s_list_iserialize.h"

#include "fwk/cObjectFactory.h"
#include "fwk/cSerializeBuffer.h"

#include <cstdint>

namespace fwk {

s_list_iserialize::s_list_iserialize(const s_list_iserialize& other) : ISerialize(other) { append(other); }

s_list_iserialize& s_list_iserialize::operator=(const s_list_iserialize& other) {
    // Without this test, self-assignment would clear the very list it is about to copy.
    if (this != &other) {
        clear();
        append(other);
    }
    return *this;
}

s_list_iserialize::~s_list_iserialize() { clear(); }

// Takes over the caller's reference: none is added here, yet clear releases one. Null is ignored.
void s_list_iserialize::push_back(ISerialize* object) {
    if (object != nullptr) {
        m_objects.push_back(object);
    }
}

void s_list_iserialize::append(const s_list_iserialize& other) {
    for (ISerialize* object : other.m_objects) {
        object->AddRef();
        m_objects.push_back(object);
    }
}

void s_list_iserialize::clear() {
    std::list<ISerialize*> objects;
    // Emptied before the first Release, so a destructor that reaches back to this list finds no
    // object already released.
    objects.swap(m_objects);
    for (ISerialize* object : objects) {
        object->Release();
    }
}

bool s_list_iserialize::Serialize(cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    buffer.WriteInt(static_cast<std::uint32_t>(m_objects.size()));
    for (const ISerialize* object : m_objects) {
        if (!cObjectFactory::Serialize(*object, buffer)) {
            return false;
        }
    }
    return true;
}

bool s_list_iserialize::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    clear();
    std::uint32_t count = 0;
    if (!buffer.ReadInt(count)) {
        return false;
    }
    cReadBudget budget(buffer.Remaining());
    for (std::uint32_t i = 0; i < count; ++i) {
        // The element's place here; the factory counts the object itself.
        ISerialize* object = budget.Take(sizeof(ISerialize*)) ? cObjectFactory::Deserialize(buffer) : nullptr;
        if (object == nullptr) {
            // A partial list is not kept; the old contents are already gone by now.
            clear();
            return false;
        }
        m_objects.push_back(object);
    }
    return true;
}

std::string s_list_iserialize::ToString(const std::string& format) const {
    std::string text;
    bool first = true;
    for (const ISerialize* object : m_objects) {
        text += first ? "" : ", ";
        text += object->ToString(format);
        first = false;
    }
    return text;
}

} // namespace fwk
