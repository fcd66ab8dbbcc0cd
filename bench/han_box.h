// The whole box as scripts/run-box.sh runs it, for the bench: started from box.conf
// under the service control manager from the build's bin folder, on free loopback ports
// in a temporary folder, with the factory HAN profile "service" put on a free port by a
// defaults file; its clients' certificates, its processes' memory, and its audit log
// filled through the log service.
#pragma once

#include "fwktest/Process.h"
#include "fwktest/TempDir.h"

#include <map>
#include <memory>
#include <string>

namespace hanbench {

class cBox {
public:
    cBox();
    ~cBox() { Stop(); }
    bool Ok() const { return m_ok; }
    // Starts the service control manager; the whole box is up when it says so.
    bool Start(bool wait);
    void Stop();
    std::string F(const std::string& name) const { return root.File(name); }
    // A user's client certificate of the box's CA (made on the first start), the user
    // known to the crypto service by it.
    bool MakeClient(const std::string& name, const std::string& role, const std::string& serial);

    fwktest::TempDir root;
    std::unique_ptr<fwktest::ChildProcess> scm;
    unsigned short servicePort = 0;
    std::map<std::string, std::string> saps;

private:
    std::string m_scmSap;
    int m_runLevels = 0;
    bool m_ok = false;
};

// Resident memory in KiB of the manager and each of its processes, by name.
std::map<std::string, long> Memory(int scm);

// Fills the log "system" to `records` records through the log service, as the box's
// services write them; true once the file holds them.
bool FillAuditLog(const std::string& logSap, const std::string& file, int records);

} // namespace hanbench
