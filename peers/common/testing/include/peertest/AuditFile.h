#pragma once

#include <map>
#include <string>

struct sqlite3;

namespace peertest {

// The number of audit records in the log stand-in's file, as another reader of the
// file sees them, of those only the ones whose byte form holds `containing` when it is
// not empty; -1 when it cannot be read.
long long StoredAuditRecords(sqlite3* db, const std::string& containing = "");
// The id of the oldest audit record in that file whose byte form holds `containing`
// (0 for none, -1 when it cannot be read).
long long OldestAuditRecord(sqlite3* db, const std::string& containing);
// Of each log in that file: how many records it holds and the id of its oldest one.
struct AuditLog {
    long long records = 0;
    long long oldest = 0;
};
std::map<std::string, AuditLog> AuditLogs(sqlite3* db);
// The id of the newest audit record in that file (0 for none, -1 when it cannot be
// read): it grows with every record stored, also in a full log.
long long NewestAuditRecord(sqlite3* db);
// True once the log stand-in's file at `path` holds an audit record whose byte form
// holds `containing`, within `timeoutMs`.
bool AuditedWithin(const std::string& path, const std::string& containing, int timeoutMs);

} // namespace peertest
