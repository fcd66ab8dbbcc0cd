// A service for the manager's tests: prints each run level it is given and
// confirms it (level 2 only after 200 ms), and answers system information of the
// kinds it knows. With
// "-once <file>" it makes the file at its first start and, started again, never
// confirms level 2, as a service that waits for another one in back-off. With
// "-fail <file>" it fails level 3 with the file's text as its reason. With
// "-fail-later <file>" it confirms level 3, then fails it with the file's text while
// the file exists and confirms it again once the file is gone.
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cScmService.h"
#include "fwk/cTimer.h"
#include "fwk/cPropertyList.h"
#include "fwk/fwk.h"

#include <cstdio>

namespace {

class cTestService : public fwk::cScmService {
public:
    cTestService() : m_late(this, false), m_watch(this, true) {
        const std::string once = fwk::fwkProperties().GetStringForKey("once", "");
        if (!once.empty()) {
            m_again = fwk::cFile::Exists(once);
            fwk::cFile::WriteAtomic(once, "", 0);
        }
    }
    void InitMessageMap() override {
        AddEntry("_DEFAULT_", &cTestService::OnMsgIgnore, nullptr);
        AddEntry("TEST::LATE-CONFIRM", &cTestService::OnLateConfirm, nullptr);
        AddEntry("TEST::WATCH", &cTestService::OnWatch, nullptr);
    }
    void OnRunLevel(int level, bool preStatus, const std::string&) override {
        std::printf("%s level %d pre=%d\n", GetName().c_str(), level, preStatus ? 1 : 0);
        std::fflush(stdout);
        if (level == 2 && m_again) {
            return;
        }
        fwk::cData failure;
        const std::string fail = fwk::fwkProperties().GetStringForKey("fail", "");
        if (level == 2) {
            m_late.Start(200, "TEST::LATE-CONFIRM");
        } else if (level == 3 && !fail.empty() && fwk::cFile::ReadAll(fail, failure)) {
            SetRunLevel(level, false, failure.ToByteString());
        } else {
            SetRunLevel(level, true, "");
        }
        if (level == 3 && !fwk::fwkProperties().GetStringForKey("fail-later", "").empty()) {
            m_watch.Start(50, "TEST::WATCH");
        }
    }
    void OnSystemInfoRequest(const fwk::s_uuid& tid, const std::string& kind, fwk::s_map_string_string& info) override {
        if (kind == "selftest-startup") {
            info.SetAt(std::string("selftest"), std::string("ok"));
            SetSystemInfoPending(tid);
        } else if (kind == "full" || kind == "system" || kind == "process" ||
                   kind == "selftest-runtime") {
            info.SetAt(std::string("active"), std::string("true"));
        } else {
            return; // a kind it does not know goes unanswered, as with the box's services
        }
        SetSystemInfo(tid, info, "");
    }

private:
    void OnLateConfirm(fwk::cMsg&) { SetRunLevel(2, true, ""); }
    void OnWatch(fwk::cMsg&) {
        fwk::cData failure;
        const bool failing =
            fwk::cFile::ReadAll(fwk::fwkProperties().GetStringForKey("fail-later", ""), failure);
        if (failing != m_failing) {
            m_failing = failing;
            SetRunLevel(3, !failing, failing ? failure.ToByteString() : "");
        }
    }
    fwk::cTimer m_late;
    fwk::cTimer m_watch;
    bool m_failing = false;
    bool m_again = false;
};

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    cTestService service;
    if (!service.Init(fwk::fwkProperties().GetStringForKey("name", "test"), 0)) {
        return 1;
    }
    service.Run();
    std::printf("%s ended\n", service.GetName().c_str());
    std::fflush(stdout);
    service.DeInit();
    fwk::fwkDeinit(true);
    return 0;
}
