#pragma once

#include <string>

struct sqlite3;

namespace peertest {

// The number of audit records in the log stand-in's file, as another reader of the
// file sees them; -1 when it cannot be read.
long long StoredAuditRecords(sqlite3* db);
// The id of the newest audit record in that file (0 for none, -1 when it cannot be
// read): it grows with every record stored, also in a full log.
long long NewestAuditRecord(sqlite3* db);
// The number of audit records in that file whose text holds `text` (-1 as above).
long long AuditRecordsWith(sqlite3* db, const std::string& text);

} // namespace peertest
