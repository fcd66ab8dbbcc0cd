#pragma once

#include <cstddef>
#include <string>

namespace fwk {
class s_list_swt_switchhandler;
} // namespace fwk

namespace switchIO {

// The one rule set for the fields of a switch table. The resource side refuses a
// posted table that fails it, with the reason the peer sees, and the relay manager
// writes crontab rows only for tables that pass it: so a table is either refused at
// the POST or all its rows are written. Every text of a row that comes from a table
// passes here first, so nothing that a shell or cron reads specially reaches a row.

// A plain word: letters, digits, "-", "_" and "." alone, at most kMaxPlainWordLength
// characters. It can be one segment of a resource path and one word of a shell command
// as it is.
constexpr std::size_t kMaxPlainWordLength = 64;
bool IsPlainWord(const std::string& text);

// A table id: a plain word that does not start with "-", which switchctl would take
// for its next option in the row, reading the row's options shifted.
bool IsSwitchTableId(const std::string& id);

// A relay name of a power-step group (power_4, power_s, power_w).
bool IsPowerStepDevice(const std::string& device);

// The id and every handler and action; false with the reason of the first field that
// fails. A table without handlers, or a handler without actions, passes. A duration
// passes exactly when the relay manager takes it (ReadDuration: "inf", or longer than
// 0), an activation delay when it reads it (fwk::cTime::CreateFromRelativeString, its
// reader: up to 100 years, "1h30m" too); each in at most 32 characters.
bool CheckSwitchTable(const std::string& id, const fwk::s_list_swt_switchhandler& handlers,
                      std::string& reason);

} // namespace switchIO
