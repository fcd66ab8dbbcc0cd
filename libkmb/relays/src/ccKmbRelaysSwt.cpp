/*
 * A folder for relay switch tables: the base class works with the texts given here, and AsProfile
 * returns null for an object of another class.
 */
#include "kmb/ccKmbRelaysSwt.h"

#include "kmb/ccKmbRelaysSwtProfile.h"

namespace kmb {

namespace {
const KmbFolderTexts kTexts{ccKmbRelaysSwtProfile::kTable, "911", 0, "swt", "swtProfileId",
                            "no Object in request",        "lmn"};
} // namespace

ccKmbRelaysSwt::ccKmbRelaysSwt()
    : cKmbProfileFolder(sTypeName(), "swt", "Relay switchtables Folder", kTexts) {}

cKmbObject* ccKmbRelaysSwt::AsProfile(fwk::ISerialize* object) const {
    return dynamic_cast<ccKmbRelaysSwtProfile*>(object);
}

} // namespace kmb
