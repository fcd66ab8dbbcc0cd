/*
 * Stands in for the far end of the relay manager's connections. Each connecting client's channel
 * is kept under the client's name, and later messages are turned into entries of the public
 * vectors a test reads. Requests go out on the kept channel of the named client, so they return
 * false until it has connected.
 */
#include "FakePeer.h"

#include "fwk/ccScmRunLevel.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_string.h"
#include "fwktest/Process.h"
#include "journalio/ccAuditRecord.h"

namespace switchyardtest {

FakePeer::FakePeer() {
    Init("peer", fwktest::FreePort());
}

FakePeer::~FakePeer() {
    m_channels.clear();
    DeInit();
}

void FakePeer::InitMessageMap() {
    AddEntry("SOCKET::CONNECT", &FakePeer::OnConnect, nullptr);
    AddEntry("_DEFAULT_", &FakePeer::OnAny, nullptr);
}

void FakePeer::OnConnect(fwk::cMsg& msg) {
    auto& held = m_channels[msg.GetChannel()->GetClientName()];
    // A client connecting again under the same name gets a fresh holder; the reference to its
    // earlier channel is dropped.
    held = std::make_unique<fwk::cRef<fwk::cChannel>>();
    held->Set(msg.GetChannel());
}

void FakePeer::OnAny(fwk::cMsg& msg) {
    if (msg == "SCM::RUNLEVEL-RES") {
        if (auto* level = msg.GetObject<fwk::ccScmRunLevel>()) {
            // A level counts only with a true status and no text: 6 is recorded as 6, but as -1 if
            // a text came with it.
            confirmed.push_back(level->GetStatus() && level->GetText().empty() ? level->GetLevel()
                                                                               : -1);
        }
    } else if (msg == "LOG::CREATE-AUDIT-RECORD-REQ") {
        if (auto* record = msg.GetObject<journalIO::ccAuditRecord>()) {
            audits.push_back(record->GetEventId() + " " + record->GetMessage());
        }
    } else if (msg == "SCM::SYSINFO-RES") {
        std::string entries;
        if (auto* map = msg.GetObject<fwk::s_map_string_string>()) {
            for (const auto& [key, value] : *map) {
                entries += " " + key.str() + "=" + value.str();
            }
        }
        sysinfo.push_back("RES " + msg.GetTid().ToString("") + entries);
    } else if (msg == "SCM::SYSINFO-PENDING") {
        sysinfo.push_back("PENDING " + msg.GetTid().ToString(""));
    }
}

bool FakePeer::Connected(const std::string& clientName) const {
    auto it = m_channels.find(clientName);
    // A closed channel stays in the map, so finding the name is not enough.
    return it != m_channels.end() && (*it->second)->IsOpen();
}

bool FakePeer::SendTo(const std::string& clientName, fwk::cMsg& msg) {
    // Connected comes first: operator[] on an unknown name would insert a null pointer and
    // dereference it.
    return Connected(clientName) && (*m_channels[clientName])->Send(msg) > 0;
}

bool FakePeer::RunLevel(int level) {
    fwk::cMsg msg("SCM::RUNLEVEL-REQ");
    msg.AssignObject(new fwk::ccScmRunLevel(level, true, ""));
    return SendTo("scmClient", msg);
}

bool FakePeer::SystemInfo(const std::string& kind, const fwk::s_uuid& tid) {
    fwk::cMsg msg("SCM::SYSINFO-REQ");
    msg.SetTid(tid);
    msg.AssignObject(new fwk::s_string(kind));
    return SendTo("scmClient", msg);
}

} // namespace switchyardtest
