#pragma once

#include "kmb/cKmbPayload.h"

#include <string>

namespace kmb {

// What the input records that the HAN side may read back share: the version check
// of their XML reader ("invalid xml version <v>") and the walk over the children.
class ccKmbInputRecord : public cKmbPayload {
public:
    int Version() const override { return 1; }
    using fwk::ISerialize::Deserialize;
    using fwk::ISerialize::Serialize;
    bool Deserialize(xmlNode*& node, std::string& error) override;

protected:
    // Takes the child when it names one of the record's fields.
    virtual void ReadChild(const xmlNode* child) = 0;
};

} // namespace kmb
