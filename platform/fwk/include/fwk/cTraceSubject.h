#pragma once

#include "fwk/cTracepoint.h"

#include <cstddef>
#include <string>

namespace fwk {

// Whom the traces made while it lives concern: the peer whose connection or request the
// process is handling. Each trace record carries it (cTraceEntry::subject), so the audit
// hook can count what one peer causes apart from what others do: under its key, named
// by its text. Subjects nest: the innermost one counts, and its end brings back the one
// before. The text is kept escaped and cut to kMaxLength bytes between whole characters,
// and the key cut to as many: a peer may have chosen parts of them.
class cTraceSubject {
public:
    static constexpr std::size_t kMaxLength = 96;

    // A peer known by what it is ("certificate 3fa2..."): its text is its key.
    explicit cTraceSubject(const std::string& subject);
    explicit cTraceSubject(const cTracePeer& peer);
    ~cTraceSubject();
    cTraceSubject(const cTraceSubject&) = delete;
    cTraceSubject& operator=(const cTraceSubject&) = delete;

    // Trusts the peer from now on (an administrator, once its context is verified). Only
    // the innermost subject, the one that counts, is trusted so.
    void Trust();

    // The subject of the traces made now; all empty outside every subject.
    static const cTracePeer& Current();
    // A HAN peer, named "<user> from <source>" (a part left out when it is empty) and
    // counted as the user it authenticated as, whatever address it comes from; by its
    // address only while it has no user. `trusted` for an administrator.
    static cTracePeer Peer(const std::string& user, const std::string& source,
                           bool trusted = false);

private:
    cTracePeer m_previous;
};

} // namespace fwk
