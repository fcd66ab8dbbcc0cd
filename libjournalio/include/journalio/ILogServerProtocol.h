#pragma once

#include <string>

namespace fwk {
class s_map_string_string;
class s_uuid;
} // namespace fwk

namespace journalIO {
class ccAuditRecord;
}

namespace secureIO {
class ccSecurityContext;
}

namespace logServer {

class cLogServer;

// Implemented by the log service: the log requests its stub has accepted. Context,
// params and record belong to the request; an implementation that keeps one beyond
// the call takes a reference of its own. The stub does not check a request's
// security context: the implementation does.
class ILogServerProtocol {
public:
    virtual ~ILogServerProtocol() = default;
    // "LOG::SET-REQ": true when the log now keeps at most `maxCount` entries; the
    // reason of a failure in `error`. Answered with "LOG::SET-RES".
    virtual bool OnSetLogSync(cLogServer* server, const std::string& domain, unsigned int maxCount,
                              std::string& error) = 0;
    // "LOG::CLEAR-REQ": `context` is null when the request carries none. Answered with
    // "LOG::CLEAR-RES".
    virtual bool OnClearLogSync(cLogServer* server, secureIO::ccSecurityContext* context,
                                const std::string& domain, std::string& error) = 0;
    // "LOG::QUERY-REQ": answered, now or later, with the stub's SendQueryResult and
    // the same transaction id. `params` may be null.
    virtual void OnQueryLog(cLogServer* server, const fwk::s_uuid& tid,
                            secureIO::ccSecurityContext* context, const std::string& domain,
                            fwk::s_map_string_string* params) = 0;
    // "LOG::CREATE-AUDIT-RECORD-REQ", one-way; `tid` is the one the message carries.
    virtual void OnCreateAuditRecord(cLogServer* server, const fwk::s_uuid& tid,
                                     journalIO::ccAuditRecord* record) = 0;
};

} // namespace logServer
