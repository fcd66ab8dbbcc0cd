#pragma once

// What the switch-table scheduler's parts share: its message names, where its files
// and programs are, and how it reads and writes its files.

#include <sys/types.h>

#include <string>

namespace switchYard::switchtable {

constexpr char kModule[] = "SWITCHTABLE";
constexpr char kMsgUpdate[] = "SWITCHYARD::UPDATE_CRONTAB";
constexpr char kMsgCheckLog[] = "SWITCHYARD::CHECK_CRONDLOGFILE";
constexpr char kMsgCreated[] = "SWITCHYARD::PROCESSCREATED_CRONTAB";
constexpr char kMsgError[] = "SWITCHYARD::PROCESSERROR_CRONTAB";
constexpr char kMsgExit[] = "SWITCHYARD::PROCESSEXIT_CRONTAB";
constexpr char kMsgListingError[] = "SWITCHYARD::PROCESSERROR_CRONTAB_LIST";
constexpr char kMsgListingExit[] = "SWITCHYARD::PROCESSEXIT_CRONTAB_LIST";
constexpr char kMsgRunTimeout[] = "SWITCHYARD::CRONTAB_TIMEOUT";

std::string CrontabProgram();
// The crontab file and the log the rows write their errors to: by default in the
// folder "cron" below the box's state (sysk.root), which is the box user's alone.
std::string Cronfile();
std::string CrondLog();
std::string ToolFolder();
// The folder of the crontab file: the box's own; it names the box's lines in the crontab.
std::string CronFolder();
// The switch-table blacklist's file, beside the crontab file.
std::string BlacklistFile();
// True when the folder of `path` exists (it is made, mode 0700, when missing), belongs
// to the box's user (or root) and nobody else may write to it: only then can nobody
// else put a link, a pipe or a file of their own at the path. Else the reason.
bool IsOwnFolder(const std::string& path, std::string& reason);

// Up to `limit` bytes of a file from `from` on.
std::string ReadAll(int fd, off_t limit, off_t from = 0);
// A fresh file that nobody else can have prepared: no link followed, no reader but
// the owner. Nothing is left of it when it cannot be written whole; then the reason.
bool WriteNewFile(const std::string& path, const std::string& text, std::string& error);
void AuditRelSwt(const std::string& text);

} // namespace switchYard::switchtable
