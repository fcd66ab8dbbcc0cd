#include "fwk/cTraceSubject.h"

#include "fwk/TraceText.h"

namespace fwk {

namespace {
std::string& CurrentSubject() {
    static std::string subject;
    return subject;
}
} // namespace

cTraceSubject::cTraceSubject(const std::string& subject) : m_previous(CurrentSubject()) {
    CurrentSubject() = ConsoleText(subject.substr(0, kMaxLength)).substr(0, kMaxLength);
}

cTraceSubject::~cTraceSubject() {
    CurrentSubject() = m_previous;
}

const std::string& cTraceSubject::Current() {
    return CurrentSubject();
}

std::string cTraceSubject::Peer(const std::string& user, const std::string& source) {
    if (source.empty()) {
        return user;
    }
    return user.empty() ? "from " + source : user + " from " + source;
}

} // namespace fwk
