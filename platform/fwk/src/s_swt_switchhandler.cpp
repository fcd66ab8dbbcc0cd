/*
 * Writes, reads, prints and clears one record made of a type, a priority and an action list.
 * Serialize and Deserialize go through these fields in the same order behind a version number, so
 * a change to one needs the same change in the other.
 */
#include "fwk/s_swt_switchhandler.h"

namespace fwk {

bool s_swt_switchhandler::Serialize(cSerializeBuffer& buffer) const {
    return SerializeVersion(buffer) && type.Serialize(buffer) && priority.Serialize(buffer) &&
           actions.Serialize(buffer);
}

bool s_swt_switchhandler::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    return type.Deserialize(buffer) && priority.Deserialize(buffer) && actions.Deserialize(buffer);
}

std::string s_swt_switchhandler::ToString(const std::string& /*format*/) const {
    return "switchhandler-type=" + type.ToString("") + ", switchhandler-priority=" + priority.ToString("") +
           ", action-list=" + actions.ToString("");
}

void s_swt_switchhandler::Clear() {
    type = "";
    priority = "";
    actions.clear();
}

} // namespace fwk
