#pragma once

#include <string>

// The user roles of the audit vocabulary, for libraries that need no other word of it.
// Each compilation unit holds its own copy.
namespace journalIO {

const std::string kRoleAdmin = "ADMIN";
const std::string kRoleEmt = "EMT";
const std::string kRoleConsumer = "CONSUMER";
const std::string kRoleService = "SERVICE";
const std::string kRoleCls = "CLS";

} // namespace journalIO
