// The floor of the box's shape: a GET passes homeward, flowhost and switchyard, and each
// of them waits for its bytes and passes them on over loopback TCP. Three bare processes
// that do only that (plain TCP, no TLS, no work on the bytes) show what a request costs
// at least on this machine with three processes in a row.
#pragma once

#include <cstddef>
#include <map>
#include <string>

namespace hanbench {

class cRelayChain {
public:
    // Three relay processes, forked, the last answering with `answerSize` bytes.
    explicit cRelayChain(std::size_t answerSize);
    ~cRelayChain();
    cRelayChain(const cRelayChain&) = delete;
    cRelayChain& operator=(const cRelayChain&) = delete;

    const std::map<std::string, int>& Pids() const { return m_pids; }

    // `requests` requests through the chain, each answered whole.
    bool Send(const std::string& request, int requests);

private:
    std::map<std::string, int> m_pids;
    int m_fd = -1;
};

} // namespace hanbench
