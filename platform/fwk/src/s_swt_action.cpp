/*
 * Writes and reads the fields of an action one after another behind a version. No names or tags
 * are stored, so both directions must keep the same order.
 */
#include "fwk/s_swt_action.h"

namespace fwk {

bool s_swt_action::Serialize(cSerializeBuffer& buffer) const {
    // Stops at the first field that fails, with the earlier ones already in the buffer.
    return SerializeVersion(buffer) && type.Serialize(buffer) && duration.Serialize(buffer) &&
           activationDelay.Serialize(buffer) && minutes.Serialize(buffer) && hours.Serialize(buffer) &&
           days.Serialize(buffer) && months.Serialize(buffer) && weekday.Serialize(buffer);
}

bool s_swt_action::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    // A failure midway leaves the fields before it already replaced.
    return type.Deserialize(buffer) && duration.Deserialize(buffer) && activationDelay.Deserialize(buffer) &&
           minutes.Deserialize(buffer) && hours.Deserialize(buffer) && days.Deserialize(buffer) &&
           months.Deserialize(buffer) && weekday.Deserialize(buffer);
}

std::string s_swt_action::ToString(const std::string& /*format*/) const {
    return "action-type=" + type.ToString("") + ", action-duration=" + duration.ToString("") +
           ", action-delay=" + activationDelay.ToString("") + ", minutes=" + minutes.ToString("") +
           ", hours=" + hours.ToString("") + ", days=" + days.ToString("") + ", months=" + months.ToString("") +
           ", weekday=" + weekday.ToString("");
}

// Assigning a fresh object resets every field to its default, including fields added later.
void s_swt_action::Clear() { *this = s_swt_action(); }

} // namespace fwk
