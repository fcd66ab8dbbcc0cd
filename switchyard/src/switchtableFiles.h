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
constexpr char kDefaultToolFolder[] = "/kvr/omvu";
constexpr char kEndLine[] = "############## end of file ###################";

std::string CrontabProgram();
std::string Cronfile();
std::string CrondLog();
std::string ToolFolder();
std::string PathLine(const std::string& folder);

// Up to `limit` bytes of a file from its start.
std::string ReadAll(int fd, off_t limit);
// A fresh file that nobody else can have prepared: no link followed, no reader but
// the owner. Nothing is left of it when it cannot be written whole.
bool WriteNewFile(const std::string& path, const std::string& text);
void AuditRelSwt(const std::string& text);

} // namespace switchYard::switchtable
