// The switch-table scheduler's field grammar: any table, however its texts are made,
// gives crontab rows of nothing but the characters a row of checked fields can hold.
// Input: the texts device, priority, state, duration, delay, the five cron fields, the
// profile id, validFrom and validTo, separated by 0x01.
#include "relaisinterlock.h"
#include "switchtable.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/s_swt_switchhandler.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The run's own folder, removed when the run ends.
std::string& Folder() {
    static std::string folder;
    return folder;
}

struct Scheduler {
    Scheduler() {
        char folder[] = "/tmp/fuzz_switchtable.XXXXXX";
        if (::mkdtemp(folder) == nullptr) {
            std::abort();
        }
        dir = Folder() = folder;
        std::atexit([] { std::filesystem::remove_all(Folder()); });
        fwk::cPropertyList& properties = fwk::fwkProperties();
        properties.SetStringForKey("switchtable.cronfile", dir + "/switchtable.cron");
        properties.SetStringForKey("switchtable.crondlog", dir + "/crond.log");
        properties.SetStringForKey("switchtable.crontab", dir + "/no-crontab");
        properties.SetStringForKey("sysk.root", dir);
        properties.SetStringForKey("board.dir", dir + "/board");
        table = new switchYard::cSwitchtable(&service);
        table->SetServiceParts(&interlock, nullptr, &blacklist);
    }
    std::string dir;
    fwk::cService service;
    switchYard::cRelaisInterlock interlock;
    std::vector<std::string> blacklist;
    switchYard::cSwitchtable* table = nullptr;
};

bool RowCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string(" *,/-_.=").find(c) != std::string::npos;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scheduler* scheduler = new Scheduler;
    std::vector<std::string> fields = fwk::cHelper::GetStringTokens(
        std::string(reinterpret_cast<const char*>(data), size), "\x01");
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

    scheduler->table->SetProfile(fields[10], fields[11], fields[12], handlers);
    scheduler->table->UpdateCrontab();
    fwk::cData file;
    if (fwk::cFile::ReadAll(scheduler->dir + "/switchtable.cron", file)) {
        const std::string text = file.ToByteString();
        // Lines are ended by LF alone; everything else a row holds is a checked character.
        for (char c : text) {
            if (c != '\n' && c != '#' && !RowCharacter(c)) {
                std::abort();
            }
        }
        fwk::cFile::Delete(scheduler->dir + "/switchtable.cron");
    }
    scheduler->table->DeleteProfile(fields[10]);
    scheduler->blacklist.clear();
    return 0;
}
