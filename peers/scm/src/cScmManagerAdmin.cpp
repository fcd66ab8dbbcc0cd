// The manager's administration clients: the process list, snoop, system information
// and reboot.
#include "cScmManager.h"

#include "ScmManaged.h"

#include "fwk/ccScmProcessInfo.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"

#include <signal.h>

namespace scm {

void cScmManager::OnListProcesses(fwk::cMsg& msg) {
    auto* list = new fwk::s_list_ccScmProcess();
    for (const auto& managed : m_processes) {
        if (managed->Running()) {
            list->push_back(fwk::ccScmProcessInfo(managed->pid, managed->spec.name, managed->sap));
        }
    }
    fwk::cMsg answer("SCM::LIST-PROCESSES-RES");
    answer.SetTid(msg.GetTid());
    answer.AssignObject(list);
    Send(msg.GetChannel(), answer);
}

void cScmManager::OnSnoopRequest(fwk::cMsg& msg) {
    auto* pid = msg.GetObject<fwk::s_basic_int<int>>();
    auto it = std::find_if(m_processes.begin(), m_processes.end(), [pid](const auto& p) {
        return pid != nullptr && p->pid == static_cast<int>(*pid) && p->channel;
    });
    if (it == m_processes.end()) {
        fwk::cMsg refusal("SCM::SNOOP-REJ");
        refusal.SetErrorText("no service with pid " + (pid != nullptr ? pid->ToString("") : std::string("?")));
        Send(msg.GetChannel(), refusal);
        return;
    }
    (*it)->snooper.Set(msg.GetChannel());
    fwk::cMsg start("SCM::SNOOP-START");
    Send((*it)->channel.Get(), start);
}

void cScmManager::OnSnoopNotify(fwk::cMsg& msg) {
    Managed* managed = FindByChannel(msg.GetChannel());
    if (managed == nullptr) {
        return;
    }
    if (!managed->snooper || !managed->snooper->IsOpen()) {
        managed->snooper.Reset();
        fwk::cMsg stop("SCM::SNOOP-STOP");
        Send(managed->channel.Get(), stop);
        return;
    }
    fwk::cMsg notice("SCM::SNOOP-NOTIFY");
    if (msg.GetObject() != nullptr) {
        msg.GetObject()->AddRef();
        notice.AssignObject(msg.GetObject());
    }
    Send(managed->snooper.Get(), notice);
}

void cScmManager::OnAdminClosed(fwk::cChannel* channel) {
    for (auto& managed : m_processes) {
        if (managed->snooper.Get() == channel) {
            managed->snooper.Reset();
            fwk::cMsg stop("SCM::SNOOP-STOP");
            Send(managed->channel.Get(), stop);
        }
    }
}

void cScmManager::OnReadSystemInfo(fwk::cMsg& msg) {
    auto* kind = msg.GetObject<fwk::s_string>();
    auto inquiry = std::make_unique<Inquiry>();
    inquiry->admin.Set(msg.GetChannel());
    inquiry->adminTid = msg.GetTid();
    for (const auto& managed : m_processes) {
        if (!managed->channel) {
            continue;
        }
        fwk::cMsg request("SCM::SYSINFO-REQ");
        request.SetTid(fwk::s_uuid::Create());
        request.AssignObject(new fwk::s_string(kind != nullptr ? kind->str() : "full"));
        inquiry->pending[request.GetTid()] = managed->spec.name;
        Send(managed->channel.Get(), request);
    }
    if (inquiry->pending.empty()) {
        AnswerInquiry(*inquiry, "");
        return;
    }
    inquiry->timer = std::make_unique<fwk::cTimer>(this, false);
    inquiry->timer->SetTid(inquiry->id);
    inquiry->timer->Start(static_cast<unsigned>(WaitMs("scm.sysinfo-ms", 3000)), "SCM::INQUIRY-TIMEOUT");
    m_inquiries.push_back(std::move(inquiry));
}

void cScmManager::OnSystemInfo(fwk::cMsg& msg) {
    for (auto it = m_inquiries.begin(); it != m_inquiries.end(); ++it) {
        auto pending = (*it)->pending.find(msg.GetTid());
        if (pending == (*it)->pending.end()) {
            continue;
        }
        if (auto* info = msg.GetObject<fwk::s_map_string_string>()) {
            for (const auto& entry : *info) {
                (*it)->merged.SetAt(pending->second + "." + entry.first.str(), entry.second);
            }
        }
        (*it)->pending.erase(pending);
        if ((*it)->pending.empty()) {
            AnswerInquiry(**it, "");
            m_inquiries.erase(it);
        }
        return;
    }
}

void cScmManager::OnInquiryTimeout(fwk::cMsg& msg) {
    for (auto it = m_inquiries.begin(); it != m_inquiries.end(); ++it) {
        if ((*it)->id == msg.GetTid()) {
            std::string missing;
            for (const auto& pending : (*it)->pending) {
                missing += (missing.empty() ? "" : ", ") + pending.second;
            }
            AnswerInquiry(**it, "no answer from " + missing);
            m_inquiries.erase(it);
            return;
        }
    }
}

void cScmManager::AnswerInquiry(Inquiry& inquiry, const std::string& error) {
    fwk::cMsg answer("SCM::READ-SYSINFO-RES");
    answer.SetTid(inquiry.adminTid);
    answer.SetErrorText(error);
    answer.AssignObject(new fwk::s_map_string_string(inquiry.merged));
    Send(inquiry.admin.Get(), answer);
}

void cScmManager::OnRebootRequest(fwk::cMsg& msg) {
    auto* delay = msg.GetObject<fwk::s_basic_int<unsigned int>>();
    const unsigned int seconds = delay != nullptr ? static_cast<unsigned int>(*delay) : 0;
    FWK_TRACE("SCM", "013", 0, "reboot in " + std::to_string(seconds) + " s", "");
    m_rebootTimer.StartSec(seconds, "SCM::REBOOT-DUE");
}

void cScmManager::OnRebootDue(fwk::cMsg& /*msg*/) {
    m_rebooting = true;
    m_leveling = false;
    for (auto& managed : m_processes) {
        managed->levelTimer->Stop();
        managed->restartTimer->Stop();
    }
    fwk::cMsg reboot("SYSTEM::REBOOT");
    bool anyRunning = false;
    for (auto& managed : m_processes) {
        if (managed->Running()) {
            anyRunning = true;
            if (managed->channel) {
                Send(managed->channel.Get(), reboot);
            } else {
                managed->process->Kill(SIGTERM);
            }
        }
    }
    if (!anyRunning) {
        m_rebooting = false;
        StartAll();
    }
}

void cScmManager::OnRestartDue(fwk::cMsg& /*msg*/) { StartAll(); }

} // namespace scm
