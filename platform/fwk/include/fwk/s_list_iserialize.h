#pragma once

#include "fwk/ISerialize.h"

#include <cstddef>
#include <list>

namespace fwk {

// An owning list of payload objects of any registered type. Byte form: version
// header, the count as 4 bytes, then every element in the object factory's
// type-tagged form.
class s_list_iserialize : public ISerialize {
public:
    using const_iterator = std::list<ISerialize*>::const_iterator;

    s_list_iserialize() = default;
    // Copies share the elements: each holds its own reference.
    s_list_iserialize(const s_list_iserialize& other);
    s_list_iserialize& operator=(const s_list_iserialize& other);
    ~s_list_iserialize() override;

    // Takes the caller's reference on the object (null is ignored).
    void push_back(ISerialize* object);
    // Appends the other list's elements, taking a reference on each.
    void append(const s_list_iserialize& other);
    // Releases every element.
    void clear();

    std::size_t size() const { return m_objects.size(); }
    bool empty() const { return m_objects.empty(); }
    const_iterator begin() const { return m_objects.begin(); }
    const_iterator end() const { return m_objects.end(); }
    ISerialize* front() const { return m_objects.empty() ? nullptr : m_objects.front(); }

    static std::string sTypeName() { return "s_list_iserialize"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    // All or nothing: on any malformed element the list is left empty.
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

private:
    std::list<ISerialize*> m_objects;
};

} // namespace fwk
