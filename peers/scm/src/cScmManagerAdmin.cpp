// The manager's administration clients: the process list, snoop, system information
// and reboot.
#include "cScmManager.h"

#include "ScmManaged.h"

#include "fwk/cClock.h"
#include "fwk/ccScmProcessInfo.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_basic_int.h"
#include "fwk/s_string.h"

#include <algorithm>

namespace scm {

namespace {
// The timers of the loop count milliseconds in 32 bits (49 days); a reboot asked for
// further ahead than a day is a mistyped delay.
constexpr unsigned int kLongestRebootDelayS = 86400;
} // namespace

// Lists the processes running at this moment; one waiting for its restart is left out. The
// request's tid goes back in the answer, so the client can match the two.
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

// Makes the asking client the snooper of the process with the given pid. A process keeps a single
// snooper, so a later request for the same pid takes the place of the earlier client. From then on
// OnSnoopNotify passes on what the process reports, until the client's connection closes.
void cScmManager::OnSnoopRequest(fwk::cMsg& msg) {
    auto* pid = msg.GetObject<fwk::s_basic_int<int>>();
    // A missing pid matches no process and so ends in the refusal below, shown as "?". The channel
    // is part of the match because the start message goes out over it: a process that runs but has
    // no connection is refused like an unknown pid.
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

// Passes a notice from a snooped process to the client set as its snooper. The sender is known by
// its channel alone, and a notice on a channel that belongs to no process is dropped.
void cScmManager::OnSnoopNotify(fwk::cMsg& msg) {
    Managed* managed = FindByChannel(msg.GetChannel());
    if (managed == nullptr) {
        return;
    }
    // With nobody left to read the notices, the process is told to stop sending them rather than
    // having them discarded one by one.
    if (!managed->snooper || !managed->snooper->IsOpen()) {
        managed->snooper.Reset();
        fwk::cMsg stop("SCM::SNOOP-STOP");
        Send(managed->channel.Get(), stop);
        return;
    }
    fwk::cMsg notice("SCM::SNOOP-NOTIFY");
    if (msg.GetObject() != nullptr) {
        // AssignObject takes over a reference, and the incoming message still holds its own.
        // Without the extra one the same object would be released twice.
        msg.GetObject()->AddRef();
        notice.AssignObject(msg.GetObject());
    }
    Send(managed->snooper.Get(), notice);
}

// Keeps one entry per connection, however many requests arrive on it.
void cScmManager::RememberAdmin(fwk::cChannel* channel) {
    if (std::none_of(m_admins.begin(), m_admins.end(),
                     [channel](const auto& admin) { return admin.Get() == channel; })) {
        m_admins.emplace_back().Set(channel);
    }
}

// The loop does not stop at the first match, since one client may be snooping several processes.
void cScmManager::OnAdminClosed(fwk::cChannel* channel) {
    m_admins.remove_if([channel](const auto& admin) { return admin.Get() == channel; });
    for (auto& managed : m_processes) {
        if (managed->snooper.Get() == channel) {
            managed->snooper.Reset();
            fwk::cMsg stop("SCM::SNOOP-STOP");
            Send(managed->channel.Get(), stop);
        }
    }
}

// Asks the connected processes for their values and gathers the replies in one Inquiry. It is
// answered when the last pending reply arrives (OnSystemInfo), when the last process waited for
// ends (LeftInquiries) or when its time is over (OnInquiryTimeout), whichever comes first.
void cScmManager::OnReadSystemInfo(fwk::cMsg& msg) {
    auto* kind = msg.GetObject<fwk::s_string>();
    auto inquiry = std::make_unique<Inquiry>();
    inquiry->admin.Set(msg.GetChannel());
    inquiry->adminTid = msg.GetTid();
    for (const auto& managed : m_processes) {
        if (!managed->channel) {
            // Down or still coming up: the answer names it, never leaves it out.
            inquiry->gone.insert(managed->spec.name);
            continue;
        }
        fwk::cMsg request("SCM::SYSINFO-REQ");
        // A fresh tid per request lets OnSystemInfo find both the inquiry and the process from the
        // reply alone, even with several inquiries open.
        request.SetTid(fwk::s_uuid::Create());
        request.AssignObject(new fwk::s_string(kind != nullptr ? kind->str() : "full"));
        inquiry->pending[request.GetTid()] = managed->spec.name;
        Send(managed->channel.Get(), request);
    }
    // With no request sent, no reply could complete the inquiry, so it is answered at once and
    // never stored.
    if (inquiry->pending.empty()) {
        AnswerInquiry(*inquiry);
        return;
    }
    inquiry->timer = std::make_unique<fwk::cTimer>(this, false);
    // The timeout message carries the inquiry's id, which tells OnInquiryTimeout which of the open
    // inquiries has run out.
    inquiry->timer->SetTid(inquiry->id);
    inquiry->timer->Start(static_cast<unsigned>(WaitMs("scm.sysinfo-ms", 3000)), "SCM::INQUIRY-TIMEOUT");
    m_inquiries.push_back(std::move(inquiry));
}

// Merges one reply under keys that begin with the process name, so equal keys of two processes
// stay apart. A reply that comes after its inquiry was answered finds no tid and is ignored.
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
            AnswerInquiry(**it);
            // The erase invalidates the iterator; the return right after it keeps the loop from
            // using it again.
            m_inquiries.erase(it);
        }
        return;
    }
}

// Moves the process from pending to gone, so that it is still named in the answer although nothing
// waits for it any longer.
void cScmManager::LeftInquiries(const Managed& managed) {
    for (auto it = m_inquiries.begin(); it != m_inquiries.end();) {
        Inquiry& inquiry = **it;
        for (auto pending = inquiry.pending.begin(); pending != inquiry.pending.end();) {
            if (pending->second == managed.spec.name) {
                inquiry.gone.insert(pending->second);
                pending = inquiry.pending.erase(pending);
            } else {
                ++pending;
            }
        }
        if (inquiry.pending.empty()) {
            AnswerInquiry(inquiry);
            it = m_inquiries.erase(it);
        } else {
            ++it;
        }
    }
}

// Answers with what has come in so far. If the inquiry was answered before this message is
// handled, no id matches and nothing is sent twice.
void cScmManager::OnInquiryTimeout(fwk::cMsg& msg) {
    for (auto it = m_inquiries.begin(); it != m_inquiries.end(); ++it) {
        if ((*it)->id == msg.GetTid()) {
            AnswerInquiry(**it);
            m_inquiries.erase(it);
            return;
        }
    }
}

// Leaves the inquiry in place: callers that hold it in m_inquiries erase it afterwards.
void cScmManager::AnswerInquiry(Inquiry& inquiry) {
    // Every process that gave no values is named with why, as it stands now: one that
    // is not running with when it is started again, one running without a connection
    // to the manager (starting, or its connection lost) as not registered, one that
    // was asked and kept its connection as giving no answer.
    std::string notRunning;
    std::string notRegistered;
    std::string noAnswer;
    const auto add = [](std::string& names, const std::string& name) {
        names += (names.empty() ? "" : ", ") + name;
    };
    for (const auto& managed : m_processes) {
        const std::string& name = managed->spec.name;
        // Pending requests are keyed by tid, so the name has to be searched among the values.
        const bool unanswered =
            std::any_of(inquiry.pending.begin(), inquiry.pending.end(),
                        [&name](const auto& pending) { return pending.second == name; });
        if (!unanswered && inquiry.gone.count(name) == 0) {
            continue;
        }
        if (!managed->Running()) {
            std::string when;
            if (managed->restartTimer->IsRunning()) {
                // Rounds up to whole seconds and shows at least 1: 7001 ms left gives (7001 + 999)
                // / 1000 = 8, and a restart already due gives 1 instead of 0 or less.
                const std::int64_t leftMs = managed->restartDueMs - fwk::cClock::MonotonicMs();
                when = " (started again in " + std::to_string(std::max<std::int64_t>(1, (leftMs + 999) / 1000)) +
                       " s)";
            }
            add(notRunning, name + when);
        } else if (unanswered && managed->channel) {
            add(noAnswer, name);
        } else {
            add(notRegistered, name);
        }
    }
    std::string error;
    // Joins the groups that have names, for example "not running: keyward (started again in 8 s);
    // no answer from linkward". When all have answered, the text stays empty.
    for (const std::string& part :
         {notRunning.empty() ? "" : "not running: " + notRunning,
          notRegistered.empty() ? "" : "not registered: " + notRegistered,
          noAnswer.empty() ? "" : "no answer from " + noAnswer}) {
        if (!part.empty()) {
            error += (error.empty() ? "" : "; ") + part;
        }
    }
    fwk::cMsg answer("SCM::READ-SYSINFO-RES");
    answer.SetTid(inquiry.adminTid);
    answer.SetErrorText(error);
    answer.AssignObject(new fwk::s_map_string_string(inquiry.merged));
    Send(inquiry.admin.Get(), answer);
}

// An accepted request gets no answer message; the client learns of the reboot when RestartBox
// closes its connection.
void cScmManager::OnRebootRequest(fwk::cMsg& msg) {
    // The delay is the unsigned number of seconds the administration client sends; one
    // missing, or of another type (a negative number), is no delay of 0: nothing reboots
    // the box at once but a 0 asked for.
    auto* delay = msg.GetObject<fwk::s_basic_int<unsigned int>>();
    // The 0 standing in for a missing delay never reaches the timer, as the null check below
    // refuses first. 86400 is accepted, 86401 refused.
    const unsigned int seconds = delay != nullptr ? static_cast<unsigned int>(*delay) : 0;
    std::string refused;
    if (delay == nullptr) {
        refused = "reboot delay is no number of seconds from 0 to " +
                  std::to_string(kLongestRebootDelayS);
    } else if (seconds > kLongestRebootDelayS) {
        refused = "reboot delay " + std::to_string(seconds) + " s is longer than " +
                  std::to_string(kLongestRebootDelayS) + " s";
    }
    if (!refused.empty()) {
        fwk::cMsg refusal("SCM::REBOOT-REJ");
        refusal.SetTid(msg.GetTid());
        refusal.SetErrorText(refused);
        Send(msg.GetChannel(), refusal);
        return;
    }
    // The flag is set when the delay is over, not when the reboot is asked for, so a request
    // during the countdown still goes on to the timer.
    if (m_rebooting) {
        // Its connection closes with the others once the box is down.
        FWK_TRACE("SCM", "017", 0, "reboot asked while the box goes down for one", "");
        return;
    }
    FWK_TRACE("SCM", "013", 0, "reboot in " + std::to_string(seconds) + " s", "");
    m_rebootTimer.StartSec(seconds, "SCM::REBOOT-DUE");
}

void cScmManager::OnRebootDue(fwk::cMsg& /*msg*/) {
    // Set before the stop begins, so that requests arriving while the processes end are recognised
    // above.
    m_rebooting = true;
    BeginStop(true);
}

void cScmManager::OnRestartDue(fwk::cMsg& /*msg*/) { RestartBox(); }

void cScmManager::RestartBox() {
    m_rebooting = false;
    m_downTimer.Stop();
    std::list<fwk::cRef<fwk::cChannel>> admins;
    // Closing a channel can lead to OnAdminClosed, which removes entries from m_admins. Walking a
    // separate list keeps that from disturbing the loop, and its references hold the channels
    // until all are closed.
    admins.swap(m_admins);
    for (const auto& admin : admins) {
        admin->Close();
    }
    StartAll();
}

} // namespace scm
