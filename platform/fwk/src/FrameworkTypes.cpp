// The framework's own value types that travel as payloads, registered by type name
// when libfwk is loaded.
#include "fwk/RegisterObject.h"
#include "fwk/cTime.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_bool.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_list_string.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_socket_addr.h"
#include "fwk/s_string.h"
#include "fwk/s_uuid.h"

namespace fwk {

// Constructing these objects does the registering, so none needs to be called; removing one still
// compiles but leaves its type unregistered here.
RegisterObject<s_bool> r_s_bool;
RegisterObject<s_string> r_s_string;
RegisterObject<s_data> r_s_data;
RegisterObject<s_uuid> r_s_uuid;
RegisterObject<s_socket_addr> r_s_socket_addr;
RegisterObject<cTime> r_cTime;
RegisterObject<s_list_string> r_s_list_string;
// Its elements are stored with their type names, so each element's type needs a registration too
// before a list can be read back.
RegisterObject<s_list_iserialize> r_s_list_iserialize;
RegisterObject<s_map_string_string> r_s_map_string_string;
// Each integer width and signedness is a separate template instance and so needs its own
// registration.
RegisterObject<s_basic_int<signed char>> r_s_int8;
RegisterObject<s_basic_int<unsigned char>> r_s_uint8;
RegisterObject<s_basic_int<short>> r_s_int16;
RegisterObject<s_basic_int<unsigned short>> r_s_uint16;
RegisterObject<s_basic_int<int>> r_s_int32;
RegisterObject<s_basic_int<unsigned int>> r_s_uint32;
RegisterObject<s_basic_int<long long>> r_s_int64;
RegisterObject<s_basic_int<unsigned long long>> r_s_uint64;

} // namespace fwk
