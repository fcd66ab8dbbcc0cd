#pragma once

#include <string>

// The user roles of the audit vocabulary, and nothing else of it. Every unit that
// includes this header holds its own copy, built when its library or program loads.
namespace audit {

const std::string ROLE_ADMIN = "ADMIN";
const std::string ROLE_EMT = "EMT";
const std::string ROLE_CONSUMER = "CONSUMER";
const std::string ROLE_SERVICE = "SERVICE";
const std::string ROLE_CLS = "CLS";

} // namespace audit
