#pragma once

#include "fwk/cChannel.h"
#include "fwk/cMsg.h"
#include "fwk/cService.h"

#include <map>
#include <string>
#include <vector>

namespace peers {

// The server stubs of a stand-in service, one per client connection, so that every
// client is served and none takes the stub of another. The table makes each stub
// and holds its only reference. A stub whose connection has closed is put aside and
// ended at the next connection or with the table, since it may itself be reporting
// the close when it is retired.
template <typename Stub> class cStubTable {
public:
    cStubTable() = default;
    ~cStubTable() {
        Reap();
        for (auto& entry : m_open) {
            entry.second->Release();
        }
    }
    cStubTable(const cStubTable&) = delete;
    cStubTable& operator=(const cStubTable&) = delete;

    // A new stub bound by the connect message of a client named `clientName`; null
    // for a channel of another client or one that has its stub already.
    template <typename Protocol>
    Stub* Open(fwk::cService* service, Protocol* protocol, const std::string& clientName,
               fwk::cMsg& connect) {
        Reap();
        fwk::cChannel* channel = connect.GetChannel();
        if (channel == nullptr || channel->GetClientName() != clientName ||
            m_open.count(channel) != 0) {
            return nullptr;
        }
        auto* stub = new Stub(service);
        stub->SetProtocol(protocol);
        // The stub holds the channel from here on, so the key stays a live channel.
        m_open[channel] = stub;
        stub->InitWithMessage(connect);
        return stub;
    }

    void Retire(fwk::cChannel* channel) {
        auto found = m_open.find(channel);
        if (found != m_open.end()) {
            m_retired.push_back(found->second);
            m_open.erase(found);
        }
    }
    void Retire(Stub* stub) {
        for (auto& entry : m_open) {
            if (entry.second == stub) {
                Retire(entry.first);
                return;
            }
        }
    }

    template <typename Call> void ForEach(Call call) {
        for (auto& entry : m_open) {
            call(entry.second);
        }
    }

private:
    void Reap() {
        for (Stub* stub : m_retired) {
            stub->Release();
        }
        m_retired.clear();
    }

    std::map<fwk::cChannel*, Stub*> m_open;
    std::vector<Stub*> m_retired;
};

} // namespace peers
