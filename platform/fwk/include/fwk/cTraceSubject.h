#pragma once

#include <cstddef>
#include <string>

namespace fwk {

// Whom the traces made while it lives concern: the peer whose connection or request the
// process is handling ("viewer from 192.168.1.20", "certificate 3fa2..."). Each trace
// record carries it (cTraceEntry::subject), so the audit hook can count what one peer
// causes apart from what others do. Subjects nest: the innermost one counts, and its end
// brings back the one before. The text is kept escaped and cut to kMaxLength bytes: a
// peer may have chosen parts of it.
class cTraceSubject {
public:
    static constexpr std::size_t kMaxLength = 96;

    explicit cTraceSubject(const std::string& subject);
    ~cTraceSubject();
    cTraceSubject(const cTraceSubject&) = delete;
    cTraceSubject& operator=(const cTraceSubject&) = delete;

    // The subject of the traces made now; empty outside every subject.
    static const std::string& Current();
    // "<user> from <source>", a part left out when it is empty.
    static std::string Peer(const std::string& user, const std::string& source);

private:
    std::string m_previous;
};

} // namespace fwk
