#pragma once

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

// A table id: letters, digits, "-", "_" and "." alone, at most 64 characters.
bool IsSwitchTableId(const std::string& id);

// A relay name of a power-step group (power_4, power_s, power_w).
bool IsPowerStepDevice(const std::string& device);

// The id and every handler and action; false with the reason of the first field that
// fails. A table without handlers, or a handler without actions, passes.
bool CheckSwitchTable(const std::string& id, const fwk::s_list_swt_switchhandler& handlers,
                      std::string& reason);

} // namespace switchIO
