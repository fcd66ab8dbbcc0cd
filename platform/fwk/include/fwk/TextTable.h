#pragma once

#include <cstddef>

namespace fwk {

// The text a table gives for an index outside it.
constexpr const char* kUnknownTableText = "unknown";

// Looks a number from outside up in a text table; an index outside the table gives
// kUnknownTableText, never a read past the table.
template <std::size_t N> const char* TableText(const char* const (&table)[N], long long index) {
    return index >= 0 && static_cast<unsigned long long>(index) < N ? table[index] : kUnknownTableText;
}

} // namespace fwk
