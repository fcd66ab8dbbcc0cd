#pragma once

#include "fwk/ISerialize.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_basic_int.h"

#include <list>
#include <string>

namespace fwk {

// An ordered list that holds its elements by value; users fill, walk and clear it
// as the std::list it is. Byte form: version header, the element count as a whole
// s_basic_int<unsigned short>, then every element's own byte form. A named list
// derives from it and gives the type name.
template <typename T> class s_basic_list : public ISerialize, public std::list<T> {
public:
    // The count is 16 bits wide.
    static constexpr std::size_t MaxElements = 65535;

    s_basic_list() = default;
    s_basic_list(const s_basic_list&) = default;
    s_basic_list& operator=(const s_basic_list&) = default;

    int Version() const override { return 1; }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;

    // Refuses, writing nothing, a list whose count the 16-bit field cannot carry.
    bool Serialize(cSerializeBuffer& buffer) const override {
        if (this->size() > MaxElements) {
            return false;
        }
        SerializeVersion(buffer);
        s_basic_int<unsigned short>(static_cast<unsigned short>(this->size())).Serialize(buffer);
        for (const T& element : *this) {
            element.Serialize(buffer);
        }
        return true;
    }

    // An element that fails to read is kept as far as it was read, and reading stops
    // there; an element that reads nothing is not kept, and reading stops when the
    // bytes run out: a count never makes elements that the bytes do not hold. A read
    // that would make more on the heap than one read may (cReadBudget) fails.
    bool Deserialize(cSerializeBuffer& buffer) override {
        if (!IsVersion(DeserializeVersion(buffer), Version())) {
            return false;
        }
        this->clear();
        cReadBudget budget(buffer.Remaining());
        s_basic_int<unsigned short> count;
        count.Deserialize(buffer);
        for (unsigned short i = 0; i < count && buffer.Remaining() > 0; ++i) {
            if (!budget.Take(sizeof(T))) {
                this->clear();
                return false;
            }
            const std::size_t before = buffer.Remaining();
            T element;
            const bool read = element.Deserialize(buffer);
            if (buffer.Remaining() == before) {
                break;
            }
            this->push_back(element);
            if (!read) {
                break;
            }
        }
        return true;
    }

    std::string ToString(const std::string& format) const override {
        std::string text;
        bool first = true;
        for (const T& element : *this) {
            text += first ? "" : ", ";
            text += element.ToString(format);
            first = false;
        }
        return text;
    }
};

} // namespace fwk
