#pragma once

#include "fwk/cServiceClient.h"
#include "fwk/s_uuid.h"

namespace fwk {

class IScmAdminProtocol;

// The administration client of the service control manager (property "scm.sap",
// default "127.0.0.1:3500"): list the processes, follow one process's messages,
// read system information, ask for a reboot. Answers reach the protocol, which
// the owning service implements (found on it) or which SetProtocol names.
class cScmAdmin : public cServiceClient {
public:
    explicit cScmAdmin(cService* service);
    ~cScmAdmin() override;

    void SetProtocol(IScmAdminProtocol* protocol) { m_protocol = protocol; }

    // "SCM::LIST-PROCESSES-REQ"; the answer arrives in OnListProcesses.
    bool ListProcessesBegin();
    // "SCM::SNOOP-REQ" for the process of that pid; every message it handles or
    // sends then arrives in OnSnoop. False with a reason for a pid that is no number
    // or when not connected.
    bool StartSnoop(const std::string& pid, std::string& reason);
    // "SCM::READ-SYSINFO-REQ"; the answer arrives in OnReadSystemInfo with `tid`, so
    // a caller that waits on its own transaction can match it.
    bool ReadSystemInfo(const std::string& kind, const s_uuid& tid = s_uuid::Create());
    // "SCM::REBOOT-REQ": the box restarts after `delaySeconds`; the manager's
    // connection closes (OnClose) as the box goes down. A refusal ("SCM::REBOOT-REJ",
    // a delay longer than a day) arrives in OnError.
    bool SendReboot(unsigned int delaySeconds);

    bool DispatchMessage(cMsg& msg) override;

private:
    IScmAdminProtocol* m_protocol;
};

} // namespace fwk
