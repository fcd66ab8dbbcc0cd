// A HAN service for the client's tests, run as a process of its own: it owns its
// stub as a member and keeps the sessions it is given. Each session set or removed
// and each time change is printed on standard output.
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/fwk.h"
#include "fwk/s_string.h"
#include "homeio/IHanServerProtocol.h"
#include "homeio/cHanServer.h"
#include "homeio/ccHanProfile.h"
#include "homeio/homeio.h"

#include <cstdio>
#include <map>
#include <string>

namespace {

// Service and stub protocol in one object. The map holds one reference for each profile in it,
// taken in SetSession and given back on replacement, removal or destruction.
class cHanPeer : public fwk::cService, public homeIO::IHanServerProtocol {
public:
    cHanPeer() { m_stub.SetProtocol(this); }
    // DeInit comes first, while the stub, the map and the overrides still exist, because
    // connections that close as the service ends are reported through OnClose.
    ~cHanPeer() override {
        DeInit();
        for (auto& session : m_sessions) {
            session.second->Release();
        }
    }
    void InitMessageMap() override {
        AddEntry("_DEFAULT_", &cHanPeer::OnMsgIgnore, nullptr);
        AddEntry("SYSTEM::ONTIMECHANGED", &cHanPeer::OnTimeChanged, nullptr);
    }

    void OnConnect(homeIO::cHanServer*) override {}
    void OnClose(homeIO::cHanServer*) override { Print("closed"); }
    void OnError(homeIO::cHanServer*, const std::string& text) override { Print("error " + text); }
    bool SetSession(homeIO::cHanServer*, const fwk::s_uuid&, homeIO::ccHanProfile* profile,
                    std::string& error) override {
        if (profile->GetId().empty()) {
            error = "no profile id";
            return false;
        }
        // The new reference is taken before the old one is released, so setting the same object
        // again cannot destroy it in between. It also keeps the profile alive after the call.
        profile->AddRef();
        auto kept = m_sessions.find(profile->GetId());
        if (kept != m_sessions.end()) {
            kept->second->Release();
        }
        m_sessions[profile->GetId()] = profile;
        Print("set " + profile->ToString(""));
        return true;
    }
    void OnSessionsHandedOver(homeIO::cHanServer*) override { Print("handed over"); }
    bool RemoveSession(homeIO::cHanServer*, const fwk::s_uuid&, const std::string& id,
                       std::string& error) override {
        auto kept = m_sessions.find(id);
        if (kept == m_sessions.end()) {
            error = "unknown session " + id;
            return false;
        }
        kept->second->Release();
        m_sessions.erase(kept);
        Print("removed " + id);
        return true;
    }

private:
    static void Print(const std::string& line) {
        std::printf("%s\n", line.c_str());
        // Output to a pipe is normally held back until a buffer fills; the flush lets a waiting
        // test see each line at once.
        std::fflush(stdout);
    }
    void OnTimeChanged(fwk::cMsg& msg) {
        // The pointer is null when the message has no such object, and a fixed word is printed
        // instead.
        auto* time = msg.GetObject<fwk::s_string>();
        Print("time " + (time != nullptr ? time->str() : std::string("(none)")));
    }

    homeIO::cHanServer m_stub{this};
    std::map<std::string, homeIO::ccHanProfile*> m_sessions;
};

} // namespace

int main(int argc, char** argv) {
    fwk::fwkInit(argc, argv, "");
    homeIO::homeioInit();
    // Stays 1 when Init fails, so the process then ends with an error code.
    int result = 1;
    {
        // The inner block destroys the peer, with its connections and profiles, before the
        // libraries are shut down.
        cHanPeer peer;
        if (peer.Init("han", 0)) {
            result = peer.Run();
        }
    }
    homeIO::homeioDeinit();
    fwk::fwkDeinit(true);
    return result;
}
