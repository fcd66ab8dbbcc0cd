// The switch tables' way to crontab rows, without running anything: any table,
// however its texts are made, either gets no rows or rows of nothing but the
// characters a row of checked fields can hold, one per action; and any crontab
// installed before keeps its other lines once, however often the rows are merged in.
// Input: the texts device, priority, state, duration, delay, the five cron fields, the
// profile id, validFrom and validTo, separated by 0x01; after a 0x02, the crontab
// installed before.
#include "switchtable.h"

#include "fwk/cHelper.h"
#include "fwk/s_swt_switchhandler.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool RowCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string(" *,/-_.=>").find(c) != std::string::npos;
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
    // Lines are ended by LF alone; everything else a row holds is a checked character.
    for (char c : rows) {
        if (c != '\n' && !RowCharacter(c)) {
            std::abort();
        }
    }
    const std::string own = "PATH=/kvr/omvu\n" + rows;
    const std::string merged = switchYard::cSwitchtable::MergeCrontab(installed, own);
    if (switchYard::cSwitchtable::MergeCrontab(merged, own) != merged ||
        merged.find(own) == std::string::npos) {
        std::abort();
    }
    return 0;
}
