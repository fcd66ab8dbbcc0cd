// The switch tables' way to crontab rows, without running anything: any table,
// however its texts are made, either gets no rows or rows of nothing but the
// characters a row of checked fields can hold before the row's fixed end, one per
// action, whose duration and delay the relay manager reads; and any crontab installed
// before keeps its other lines once, however often the rows are merged in.
// Input: the texts device, priority, state, duration, delay, the five cron fields, the
// profile id, validFrom and validTo, separated by 0x01; after a 0x02, the crontab
// installed before.
#include "switchtable.h"

#include "fwk/cHelper.h"
#include "fwk/cTime.h"
#include "fwk/s_swt_switchhandler.h"
#include "syskit/sysk.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool RowCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string(" *,/-_.=").find(c) != std::string::npos;
}

bool Reads(const std::string& text) {
    bool ok = false;
    fwk::cTime::CreateFromRelativeString(text, ok);
    return ok;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\x02');
    std::vector<std::string> fields = fwk::cHelper::GetStringTokens(input.substr(0, split), "\x01");
    const std::string installed = split == std::string::npos ? "" : input.substr(split + 1);
    fields.resize(13);
    fwk::s_swt_action action;
    action.type = fields[2];
    action.duration = fields[3];
    action.activationDelay = fields[4];
    action.minutes = fields[5];
    action.hours = fields[6];
    action.days = fields[7];
    action.months = fields[8];
    action.weekday = fields[9];
    fwk::s_swt_switchhandler handler;
    handler.type = fields[0];
    handler.priority = fields[1];
    handler.actions.push_back(action);
    fwk::s_list_swt_switchhandler handlers;
    handlers.push_back(handler);

    std::string reason;
    const switchYard::cSwitchtable::Profile profile =
        switchYard::cSwitchtable::MakeProfile(fields[10], fields[11], fields[12], handlers, reason);
    const std::string rows = switchYard::cSwitchtable::RowLines(profile);
    if (profile.valid == rows.empty() || profile.valid != reason.empty() ||
        std::count(rows.begin(), rows.end(), '\n') != (profile.valid ? 1 : 0)) {
        std::abort();
    }
    // The row's own words hold checked characters alone; its end is always the same.
    const std::string end =
        " -trace.levels none 2>&1 >/dev/null | { /bin/dd of=" + sysk::GetRootDir() +
        "/cron/crond.log oflag=append,nofollow,nonblock conv=notrunc "
        "status=none 2>/dev/null || /bin/cat >/dev/null; }\n";
    if (profile.valid) {
        if (rows.size() < end.size() ||
            rows.compare(rows.size() - end.size(), end.size(), end) != 0 ||
            !std::all_of(rows.begin(), rows.end() - static_cast<std::ptrdiff_t>(end.size()),
                         RowCharacter)) {
            std::abort();
        }
        // What the rule set lets through, the relay manager reads.
        if (fields[10][0] == '-' ||
            (action.duration.str() != "inf" && !action.duration.str().empty() &&
             !Reads(action.duration)) ||
            (!action.activationDelay.str().empty() && !Reads(action.activationDelay))) {
            std::abort();
        }
    }
    const std::string own = switchYard::cSwitchtable::Block(rows);
    const std::string merged = switchYard::cSwitchtable::MergeCrontab(installed, own);
    if (switchYard::cSwitchtable::MergeCrontab(merged, own) != merged ||
        merged.find(own) == std::string::npos) {
        std::abort();
    }
    return 0;
}
