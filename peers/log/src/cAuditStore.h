#pragma once

#include <string>

struct sqlite3;

namespace fwk {
class s_list_iserialize;
}

namespace journalIO {
class ccAuditRecord;
}

namespace logd {

// The audit records of every log in one SQLite file, each log holding at most its
// maximum number of records (the newest ones). Records are kept in their byte form,
// so they come back exactly as they were handed over.
class cAuditStore {
public:
    cAuditStore() = default;
    ~cAuditStore();
    cAuditStore(const cAuditStore&) = delete;
    cAuditStore& operator=(const cAuditStore&) = delete;

    // Opens or creates the file. `defaultMaxCount` bounds a log whose maximum was
    // never set.
    bool Open(const std::string& path, unsigned int defaultMaxCount, std::string& error);

    // Each is one transaction: on failure nothing has changed. `error` is then a
    // reason fit for a peer; the details are traced.
    bool Add(const journalIO::ccAuditRecord& record, std::string& error);
    bool SetMaxCount(const std::string& domain, unsigned int maxCount, std::string& error);
    bool Clear(const std::string& domain, std::string& error);
    // A new list (the caller's) of the log's records, oldest first, or null.
    fwk::s_list_iserialize* Query(const std::string& domain, std::string& error);

private:
    bool Execute(const char* sql);
    bool Fail(const char* what, std::string& error);

    sqlite3* m_db = nullptr;
    unsigned int m_defaultMaxCount = 0;
};

} // namespace logd
