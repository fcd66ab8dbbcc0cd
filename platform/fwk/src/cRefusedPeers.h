#pragma once

#include "cReactor.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace fwk {

// Bus connections closed before both ends had proved themselves (no hello, a proof
// without the box's key, a service that cannot prove it, no hello in time), traced at
// most once per source and interval: the first at once, the others of that interval
// as one line with their count when it ends. Another box's processes dialling this
// one's ports, or a client dialling another box, leave a line a minute, not one per
// try. Internal to the framework.
class cRefusedPeers {
public:
    static constexpr std::int64_t kIntervalMs = 60000;
    // Sources traced apart; refusals from any further source count together.
    static constexpr std::size_t kMaxSources = 64;
    static constexpr const char* kOtherSources = "other sources";

    explicit cRefusedPeers(cReactor& reactor) : m_reactor(reactor) {}
    ~cRefusedPeers();
    cRefusedPeers(const cRefusedPeers&) = delete;
    cRefusedPeers& operator=(const cRefusedPeers&) = delete;

    // One refused connection: whom it came from or went to, and why.
    void Count(const std::string& source, const std::string& reason);

private:
    struct Tally {
        std::size_t count = 0; // refused since the line of this source
        std::string reason;    // the last one's
        cReactor::TimerId timer = 0;
    };
    void OnInterval(const std::string& source);

    cReactor& m_reactor;
    std::map<std::string, Tally> m_tallies;
};

} // namespace fwk
