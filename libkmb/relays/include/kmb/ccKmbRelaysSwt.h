#pragma once

#include "kmb/cKmbProfileFolder.h"

#include <string>

namespace kmb {

// The switch-table folder, /pux/kmb/cls/relays/swt: its children are the stored
// switch tables, or for a store request the posted one.
class ccKmbRelaysSwt : public cKmbProfileFolder {
public:
    ccKmbRelaysSwt();

    static std::string sTypeName() { return "ccKmbRelaysSwt"; }
    std::string TypeName() const override { return sTypeName(); }

protected:
    const char* DefaultElement() const override { return "relays"; }
    const char* VersionTraceId() const override { return "907"; }
    cKmbObject* AsProfile(fwk::ISerialize* object) const override;
};

} // namespace kmb
