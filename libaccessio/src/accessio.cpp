/*
 * Defines the constant texts shared across the library: the right names used in XML and the
 * message names by which the client and server find each other's requests and answers.
 */
#include "accessio/accessio.h"

namespace fwk {
template <>
const char* const s_basic_enum_TypeTrait<accessIO::RightIdEnum>::typeTrait = "s_RightId";
} // namespace fwk

namespace accessIO {

// The position is the RightIdEnum value: the XML reader turns the index of a matching name into
// the id, so "Relay_GetStatus_Allowed" becomes id 1. Reordering or renaming entries changes how
// stored XML is read.
const char* const _UserRightStrings[4] = {"Relay_Switch_Allowed", "Relay_GetStatus_Allowed",
                                          "Relay_SetConfig_Allowed", "No_Right"};

// Both sides must use the same text. This pair says ROLE-INFO although the constants say
// RoleAddChange, so go by the value when matching messages.
const char* const msgName_RoleAddChangeRequest = "KEYWARD::ON-ROLE-INFO-REQ";
const char* const msgName_RoleAddChangeResponse = "KEYWARD::ON-ROLE-INFO-RES";
const char* const msgName_RoleDeleteRequest = "KEYWARD::ON-ROLE-DELETE-REQ";
const char* const msgName_RoleDeleteResponse = "KEYWARD::ON-ROLE-DELETE-RES";
const char* const msgName_RoleValidateRequest = "KEYWARD::ON-ROLE-VALIDATE-REQ";
const char* const msgName_RoleValidateResponse = "KEYWARD::ON-ROLE-VALIDATE-RES";
const char* const msgName_UserAddChangeRequest = "KEYWARD::ON-USER-ADD-CHANGE-REQ";
const char* const msgName_UserAddChangeResponse = "KEYWARD::ON-USER-ADD-CHANGE-RES";
const char* const msgName_UserDeleteRequest = "KEYWARD::ON-USER-DELETE-REQ";
const char* const msgName_UserDeleteResponse = "KEYWARD::ON-USER-DELETE-RES";
const char* const msgName_UserInfoRequest = "KEYWARD::ON-USER-INFO-REQ";
const char* const msgName_UserInfoResponse = "KEYWARD::ON-USER-INFO-RES";
const char* const msgName_UserValidateRequest = "KEYWARD::ON-USER-VALIDATE-REQ";
const char* const msgName_UserValidateResponse = "KEYWARD::ON-USER-VALIDATE-RES";
const char* const msgName_UserValidatePasswordRequest = "KEYWARD::ON-USER-VALIDATE-PASSWORD-REQ";
const char* const msgName_UserValidatePasswordResponse = "KEYWARD::ON-USER-VALIDATE-PASSWORD-RES";

} // namespace accessIO
