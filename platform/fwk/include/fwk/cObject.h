#pragma once

namespace fwk {

// Root of the objects a caller hands through the framework untouched, such as the
// tag of a request that comes back with its answer.
class cObject {
public:
    virtual ~cObject() = default;
};

} // namespace fwk
