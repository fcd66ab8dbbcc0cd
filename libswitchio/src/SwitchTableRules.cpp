#include "switchio/SwitchTableRules.h"

#include "switchio/RelaySwitchState.h"

#include "board/board.h"

#include "fwk/cHelper.h"
#include "fwk/cTime.h"
#include "fwk/s_swt_switchhandler.h"

#include <cstdlib>

namespace switchIO {

namespace {
// Bounds what one field can add to a crontab row.
constexpr std::size_t kMaxCronFieldLength = 64;
constexpr std::size_t kMaxDurationLength = 32;
constexpr std::size_t kMaxPowerDigits = 3;

bool AllOf(const std::string& text, const char* allowed) {
    return text.find_first_not_of(allowed) == std::string::npos;
}

bool IsDigits(const std::string& text, std::size_t maxDigits) {
    return !text.empty() && text.size() <= maxDigits && AllOf(text, "0123456789");
}

// A duration and an activation delay as the relay manager takes a command's, with its
// own readers: a text it refuses would be refused each time the row runs. Their
// characters are digits and unit letters alone ("inf" aside).
bool IsDuration(const std::string& text) {
    fwk::cTime span;
    bool infinite = false;
    return text.size() <= kMaxDurationLength && ReadDuration(text, span, infinite);
}

bool IsDelay(const std::string& text) {
    bool ok = false;
    fwk::cTime::CreateFromRelativeString(text, ok);
    return text.empty() || (ok && text.size() <= kMaxDurationLength);
}

// "0", or a whole number without leading zeros, within [low, high].
bool IsCronValue(const std::string& text, unsigned low, unsigned high) {
    unsigned value = 0;
    if (!IsDigits(text, 2) || !fwk::cHelper::StringToNum(text, value) ||
        (text != "0" && text[0] == '0')) {
        return false;
    }
    return value >= low && value <= high;
}

// A crontab time field as cron itself reads it: values, "*" and ranges "a-b" (a below
// b), joined by ","; a step "/n" (n from 1) only after "*" or a range. cron refuses a
// whole crontab for one field it cannot read, so every table's rows hang on this.
bool IsCronField(const std::string& text, unsigned low, unsigned high) {
    if (text.empty() || text.size() > kMaxCronFieldLength || !AllOf(text, "0123456789*,-/")) {
        return false;
    }
    for (const std::string& part : fwk::cHelper::GetStringTokens(text, ",", 0)) {
        std::string base = part;
        const std::size_t slash = part.find('/');
        if (slash != std::string::npos) {
            base = part.substr(0, slash);
            if (!IsCronValue(part.substr(slash + 1), 1, high) ||
                (base != "*" && base.find('-') == std::string::npos)) {
                return false;
            }
        }
        const std::size_t dash = base.find('-');
        if (dash == std::string::npos) {
            if (base != "*" && !IsCronValue(base, low, high)) {
                return false;
            }
            continue;
        }
        const std::string from = base.substr(0, dash);
        const std::string to = base.substr(dash + 1);
        if (!IsCronValue(from, low, high) || !IsCronValue(to, low, high) ||
            std::strtoul(from.c_str(), nullptr, 10) >= std::strtoul(to.c_str(), nullptr, 10)) {
            return false;
        }
    }
    return true;
}

bool IsDevice(const std::string& device) {
    for (int index = board::relay_s1; index <= board::power_w; ++index) {
        if (index != board::relay_none && device == board::_RelaisNameStrings[index]) {
            return true;
        }
    }
    return false;
}

bool CheckAction(const std::string& device, const fwk::s_swt_action& action, std::string& reason) {
    const std::string type = action.type;
    if (IsPowerStepDevice(device)) {
        if (type == "on" || type == "off" || type.empty()) {
            reason = "invalid action on device " + device + ": " + type;
            return false;
        }
        if (type != "discard" && !IsDigits(type, kMaxPowerDigits)) {
            reason = "stepping device " + device + " expects numerical action type, not: " + type;
            return false;
        }
    } else if (type != "on" && type != "off" && type != "discard") {
        reason = "invalid action type: " + type;
        return false;
    }
    // A discard never reads its duration, so it may go without one; every other
    // state needs one.
    const std::string duration = action.duration;
    if (!IsDuration(duration) && !(duration.empty() && type == "discard")) {
        reason = "invalid duration parameter: " + duration;
        return false;
    }
    const std::string delay = action.activationDelay;
    if (!IsDelay(delay)) {
        reason = "invalid activationDelay parameter: " + delay;
        return false;
    }
    const struct {
        const char* name;
        const fwk::s_string& field;
        unsigned low;
        unsigned high;
    } fields[] = {{"minutes", action.minutes, 0, 59},
                  {"hours", action.hours, 0, 23},
                  {"days", action.days, 1, 31},
                  {"months", action.months, 1, 12},
                  {"weekday", action.weekday, 0, 7}};
    for (const auto& field : fields) {
        if (!IsCronField(field.field, field.low, field.high)) {
            reason = std::string("invalid paramter for ") + field.name + ": " + field.field.str();
            return false;
        }
    }
    return true;
}
} // namespace

bool IsPlainWord(const std::string& text) {
    return !text.empty() && text.size() <= kMaxPlainWordLength &&
           AllOf(text, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_.");
}

bool IsSwitchTableId(const std::string& id) {
    return IsPlainWord(id) && id[0] != '-';
}

bool IsPowerStepDevice(const std::string& device) {
    return device == board::_RelaisNameStrings[board::power_4] ||
           device == board::_RelaisNameStrings[board::power_s] ||
           device == board::_RelaisNameStrings[board::power_w];
}

bool CheckSwitchTable(const std::string& id, const fwk::s_list_swt_switchhandler& handlers,
                      std::string& reason) {
    reason.clear();
    if (!IsSwitchTableId(id)) {
        reason = "invalid switchtable id: " + id;
        return false;
    }
    for (const fwk::s_swt_switchhandler& handler : handlers) {
        const std::string device = handler.type;
        if (!IsDevice(device)) {
            reason = "invalid switchhandler type: " + device;
            return false;
        }
        const std::string priority = handler.priority;
        if (!priority.empty() && (priority.size() != 1 || priority[0] < '0' || priority[0] > '4')) {
            reason = "invalid switchhandler priority: " + priority;
            return false;
        }
        for (const fwk::s_swt_action& action : handler.actions) {
            if (!CheckAction(device, action, reason)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace switchIO
