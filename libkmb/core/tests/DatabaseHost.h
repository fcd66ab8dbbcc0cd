#pragma once

// A host for the database tests: it converts old rows by prefixing their content
// with "new:", can refuse one row, and keeps every progress report.

#include "TestTree.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace kmbtest {

class DatabaseHost : public TestHost {
public:
    bool ConvertStoredContent(const std::string& tag, fwk::cData& content,
                              fwk::cData& /*signature*/, fwk::cData& newContent,
                              std::string& error) override {
        tags.push_back(tag);
        const std::string old(reinterpret_cast<const char*>(content.Data()), content.Size());
        converted.push_back(old);
        if (old == refuse) {
            error = refusal;
            return false;
        }
        const std::string fresh = "new:" + old;
        newContent.Assign(fresh.data(), fresh.size());
        return true;
    }
    void ReportProgress(cMeterflow* /*processor*/, const std::string& phase,
                        unsigned percent) override {
        progress.push_back(phase + " " + std::to_string(percent));
    }

    // What the host is told of stored profiles, one text each.
    void SetHanSession(const std::string& id, const std::string& /*description*/,
                       const std::string& protocol, bool /*enable*/, unsigned short port,
                       const fwk::s_socket_addr& /*address*/,
                       const std::string& /*wanId*/) override {
        told.push_back("han " + id + " " + protocol + " " + std::to_string(port));
    }
    void SetNetworkInterface(const std::string& id, bool /*enable*/, const std::string& mode,
                             const fwk::s_socket_addr& /*ip4*/,
                             const fwk::s_socket_addr& /*netmask*/,
                             const fwk::s_socket_addr& /*gateway*/,
                             const fwk::s_socket_addr& /*dns1*/,
                             const fwk::s_socket_addr& /*dns2*/) override {
        told.push_back("network " + id + " " + mode);
    }
    bool ValidateNetworkInterface(const std::string& id, bool /*enable*/,
                                  const std::string& mode, const fwk::s_socket_addr& /*ip4*/,
                                  const fwk::s_socket_addr& /*netmask*/,
                                  const fwk::s_socket_addr& /*gateway*/,
                                  const fwk::s_socket_addr& /*dns1*/,
                                  const fwk::s_socket_addr& /*dns2*/, std::string& error) override {
        const bool refused = id == refuse || mode == refuse;
        error = refused ? refusal : "";
        return !refused;
    }
    void SetUser(const std::string& id, const std::string& role, const std::string& /*password*/,
                 const std::string& /*hashAlgo*/, const fwk::cData& certAuth) override {
        told.push_back("user " + id + " " + role + " " + std::to_string(certAuth.Size()));
    }
    void RelaisConfigChanged(const switchIO::RelayMgrConfig& config) override;
    void SetLogProfile(const std::string& id, int maxCount) override {
        told.push_back("log " + id + " " + std::to_string(maxCount));
    }
    bool SendPuxUserAddChangeRequest(const fwk::s_uuid& tid,
                                     accessIO::ccUserAddChangeRequest* request,
                                     std::string& error) override;
    bool SendPuxRoleAddChangeRequest(const fwk::s_uuid& tid,
                                     accessIO::ccRoleAddChangeRequest* request,
                                     std::string& error) override;

    // The content of the row (or the id or mode of the network profile, the user or role)
    // the host refuses, and the reason it gives.
    std::string refuse;
    std::string refusal;
    std::vector<std::string> tags;
    std::vector<std::string> converted;
    std::vector<std::string> progress;
    std::vector<std::string> told;
};

// The key text the processor makes of TestHost's key bytes.
inline const char* TestKeyText() {
    return "01ab";
}

// Builds a database at schema version `version` with the layouts of the earlier
// releases, holding the rows `contents` in hanprofiles (row version 0 where the
// layout has a version column, 1 from version 4 on), opened with the key text `key`.
bool BuildOldDatabase(const std::string& file, int version,
                      const std::vector<std::string>& contents,
                      const std::string& key = TestKeyText());

// Runs one statement on a database file of its own and gives the first column of
// the first row as text ("" for none or on failure).
std::string QueryText(const std::string& file, const std::string& statement);

} // namespace kmbtest
