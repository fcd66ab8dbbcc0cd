/*
 * Spells out the log classes, levels and event ids as namespace-scope string constants, with no
 * functions or state of its own. An event id is built when the program starts, by appending a
 * dotted event word to its group constant, so a changed group word changes the ids built from it.
 * Within a compilation unit such constants are initialised in the order of their definition, which
 * is why a group must stand above its events. A static object of another compilation unit cannot
 * count on these copies being ready while it is itself constructed.
 */
#pragma once

#include <string>

// The words of an audit record: every service writes its records with these, so that
// records compare across processes. Each compilation unit holds its own copy.
namespace journalIO {

// Log classes: a record's domain.
const std::string kLogClassSystem = "system";
const std::string kLogClassConsumer = "consumer";
const std::string kLogClassCalibration = "calibration";
// Records made from trace entries are filed under this class by CreateAuditRecordByTraceEntry.
const std::string kLogClassManufactor = "manufactor";

// Levels.
const std::string kLevelInfo = "info";
const std::string kLevelWarning = "warning";
// LevelWord gives this word for trace level 1; 0 becomes debug and 2 info, while warning and fatal
// are never derived from a trace.
const std::string kLevelError = "error";
const std::string kLevelFatal = "fatal";
const std::string kLevelDebug = "debug";

// Event ids: a group word, a dot and the event word.
const std::string kGroupSystem = "System";
// Yields "System.Trace", the id of records made from traces. A full queue of unsent records in
// cLogClient gives these up before others, so a different event should not borrow it.
const std::string kEventSystemTrace = kGroupSystem + ".Trace";
const std::string kEventSystemStart = kGroupSystem + ".Start";
const std::string kEventSystemReboot = kGroupSystem + ".Reboot";
const std::string kEventSystemUpdate = kGroupSystem + ".Update";
const std::string kEventSystemTime = kGroupSystem + ".Time";
const std::string kEventSystemSelftest = kGroupSystem + ".Selftest";
const std::string kEventSystemAlive = kGroupSystem + ".Alive";

const std::string kGroupModul = "Modul";
const std::string kEventModulStart = kGroupModul + ".Start";
const std::string kEventModulStop = kGroupModul + ".Stop";

const std::string kGroupTls = "Tls";
const std::string kEventTlsConnect = kGroupTls + ".Connect";
const std::string kEventTlsAuthenticate = kGroupTls + ".Authenticate";
const std::string kEventTlsReauthenticate = kGroupTls + ".Reauthenticate";
const std::string kEventTlsClose = kGroupTls + ".Close";

// Comparison of these strings is case-sensitive: "SM.Function" and "Sm.Function" would be two
// different events.
const std::string kGroupSm = "SM";
const std::string kEventSmFunction = kGroupSm + ".Function";

const std::string kGroupCertificate = "Certificate";
const std::string kEventCertificateCreated = kGroupCertificate + ".Created";
const std::string kEventCertificateImport = kGroupCertificate + ".Import";

const std::string kGroupCsr = "CSR";
const std::string kEventCsrCreated = kGroupCsr + ".Created";

const std::string kGroupProfile = "Profile";
const std::string kEventProfileCreate = kGroupProfile + ".Create";
const std::string kEventProfileModify = kGroupProfile + ".Modify";
const std::string kEventProfileDelete = kGroupProfile + ".Delete";
const std::string kEventProfileAccess = kGroupProfile + ".Access";

const std::string kGroupMeter = "Meter";
const std::string kEventMeterStart = kGroupMeter + ".Start";
const std::string kEventMeterModify = kGroupMeter + ".Modify";
const std::string kEventMeterDelete = kGroupMeter + ".Delete";
const std::string kEventMeterPush = kGroupMeter + ".Push";
const std::string kEventMeterUpdate = kGroupMeter + ".Update";

const std::string kGroupWakeup = "Wakeup";
const std::string kEventWakeupStart = kGroupWakeup + ".Start";
const std::string kEventWakeupStop = kGroupWakeup + ".Stop";
const std::string kEventWakeupVerify = kGroupWakeup + ".Verify";

const std::string kGroupLog = "Log";
const std::string kEventLogRead = kGroupLog + ".Read";
const std::string kEventLogDelete = kGroupLog + ".Delete";
const std::string kEventLogAccess = kGroupLog + ".Access";
const std::string kEventLogInform = kGroupLog + ".Inform";

const std::string kGroupUser = "User";
// Yields "User.Authenticate", which shares its last word with "Tls.Authenticate"; the group word
// is what tells the two apart.
const std::string kEventUserAuthenticate = kGroupUser + ".Authenticate";
const std::string kEventUserCreate = kGroupUser + ".Create";
const std::string kEventUserDelete = kGroupUser + ".Delete";

const std::string kGroupHan = "Han";
const std::string kEventHanStart = kGroupHan + ".Start";
const std::string kEventHanStop = kGroupHan + ".Stop";

const std::string kGroupRel = "Rel";
const std::string kEventRelAction = kGroupRel + ".Action";
const std::string kEventRelSwt = kGroupRel + ".Swt";

const std::string kGroupIp = "Ip";
const std::string kEventIpUp = kGroupIp + ".Up";
const std::string kEventIpDown = kGroupIp + ".Down";

} // namespace journalIO

// The roles close the vocabulary.
#include "journalio/AuditRoles.h"
