/*
 * Gives a list of s_string a payload type name of its own and inherits the rest.
 */
#pragma once

#include "fwk/s_basic_list.h"
#include "fwk/s_string.h"

namespace fwk {

class s_list_string : public s_basic_list<s_string> {
public:
    static std::string sTypeName() { return "s_list_string"; }
    std::string TypeName() const override { return sTypeName(); }
};

} // namespace fwk
