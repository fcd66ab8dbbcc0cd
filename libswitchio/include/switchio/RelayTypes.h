#pragma once

#include "board/board.h"
#include "fwk/TextTable.h"
#include "fwk/s_basic_enum.h"

namespace switchIO {

// What a switch state asks of a relay. Int wide: readers take any number from
// outside, and only the text lookups care whether it is in the table.
enum RelaisCommandEnum : int {
    command_none = 0,
    command_off = 1,
    command_on = 2,
    command_discard = 3,
};

// The texts of the relay tables, indexed by number. Numbers from outside are looked
// up with fwk::TableText (or the Text helpers below), never by indexing.
extern const char* const _RelaisCommandStrings[4];
// Priorities 0 to 4, 4 ("kritisch") the highest; the relay manager's audit texts use
// them. No command of another priority is taken, wherever it comes from.
extern const char* const _SwitchPriorityStrings[5];
constexpr int kMinPriority = 0;
constexpr int kMaxPriority = 4;
extern const char* const _SwitchResultStrings[4];
extern const char* const _SwitchRejectReasonStrings[8];

inline const char* RelaisCommandText(long long command) {
    return fwk::TableText(_RelaisCommandStrings, command);
}

// The serialisable forms of the two relay enumerations (type names "RelayCommand"
// and "RelayName"): exactly the byte and text forms of an s_basic_int<int>.
using RelayCommand = fwk::s_basic_enum<RelaisCommandEnum>;
using RelayName = fwk::s_basic_enum<board::_RelaisNameEnum>;

} // namespace switchIO

namespace fwk {
template <> const char* const s_basic_enum_TypeTrait<switchIO::RelaisCommandEnum>::typeTrait;
template <> const char* const s_basic_enum_TypeTrait<board::_RelaisNameEnum>::typeTrait;
} // namespace fwk
