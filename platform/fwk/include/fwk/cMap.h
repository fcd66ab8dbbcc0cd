#pragma once

#include <map>

namespace fwk {

// A map ordered by the key's less-than, with the framework's accessors beside the
// std::map it is.
template <typename K, typename V> class cMap : public std::map<K, V> {
public:
    void SetAt(const K& key, const V& value) { (*this)[key] = value; }
    bool TryGetValue(const K& key, V& value) const {
        auto it = this->find(key);
        if (it == this->end()) {
            return false;
        }
        value = it->second;
        return true;
    }
    int RemoveAt(const K& key) { return static_cast<int>(this->erase(key)); }
    void Clear() { this->clear(); }
    std::size_t Count() const { return this->size(); }
};

} // namespace fwk
