/*
 * Keeps one current trace subject for the whole process, in a function-local static. A
 * cTraceSubject object installs its own value when built and moves the previous one back when
 * destroyed, so nested objects have to end in reverse order of creation.
 */
#include "fwk/cTraceSubject.h"

#include "fwk/TraceText.h"

#include <utility>

namespace fwk {

namespace {
cTracePeer& CurrentSubject() {
    static cTracePeer subject;
    return subject;
}
} // namespace

cTraceSubject::cTraceSubject(const std::string& subject)
    : cTraceSubject(cTracePeer{subject, subject, false}) {}

cTraceSubject::cTraceSubject(const cTracePeer& peer) : m_previous(std::move(CurrentSubject())) {
    cTracePeer& current = CurrentSubject();
    // The key is cut by bytes as it stands; the text is escaped first and cut only between whole
    // characters.
    current.key.assign(peer.key, 0, kMaxLength);
    current.text = ConsoleTextCut(peer.text, kMaxLength);
    current.trusted = peer.trusted;
}

cTraceSubject::~cTraceSubject() {
    CurrentSubject() = std::move(m_previous);
}

// Marks whichever subject is current, and the mark goes when that subject's scope ends.
void cTraceSubject::Trust() {
    CurrentSubject().trusted = true;
}

const cTracePeer& cTraceSubject::Current() {
    return CurrentSubject();
}

// User "bob" and source "gate" give key "user bob" and text "bob from gate"; without a user both
// are "from gate", and with neither both stay empty.
cTracePeer cTraceSubject::Peer(const std::string& user, const std::string& source, bool trusted) {
    cTracePeer peer;
    peer.trusted = trusted;
    if (!user.empty()) {
        peer.key = "user " + user;
        peer.text = source.empty() ? user : user + " from " + source;
    } else if (!source.empty()) {
        peer.key = "from " + source;
        peer.text = peer.key;
    }
    return peer;
}

} // namespace fwk
