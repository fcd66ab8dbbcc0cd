/*
 * Defines the texts for commands, priorities, results and reject reasons, and the type names for
 * two enum wrappers. A text's position is its number, so entries must not be reordered: "discard"
 * is 3 among the commands.
 */
#include "switchio/RelayTypes.h"

namespace switchIO {

const char* const _RelaisCommandStrings[4] = {"", "off", "on", "discard"};
const char* const _SwitchPriorityStrings[5] = {"niedrig", "mittel", "hoch", "sehr hoch",
                                               "kritisch"};
const char* const _SwitchResultStrings[4] = {"", "accepted", "rejected", "stored"};
const char* const _SwitchRejectReasonStrings[8] = {"",
                                                   "higher priority is active",
                                                   "permission denied",
                                                   "relay not available",
                                                   "duration string invalid",
                                                   "activation delay string invalid",
                                                   "device is in shutdown state",
                                                   "priority invalid"};

} // namespace switchIO

namespace fwk {
// Explicit specialisations of a static member are full definitions, so they belong in one source
// file; in a header each including file would define them again.
template <>
const char* const s_basic_enum_TypeTrait<switchIO::RelaisCommandEnum>::typeTrait = "RelayCommand";
template <>
const char* const s_basic_enum_TypeTrait<board::_RelaisNameEnum>::typeTrait = "RelayName";
} // namespace fwk
