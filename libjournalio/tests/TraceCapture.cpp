#include "TraceCapture.h"

namespace {
std::vector<fwk::cTraceEntry>& Seen() {
    static std::vector<fwk::cTraceEntry> seen;
    return seen;
}

bool Collect(const fwk::cTraceEntry& entry) {
    Seen().push_back(entry);
    return true;
}
} // namespace

TraceCapture::TraceCapture() : m_previous(fwk::fwk_RegisterTraceObserver(Collect)) {
    Seen().clear();
}

TraceCapture::~TraceCapture() {
    fwk::fwk_RegisterTraceObserver(m_previous);
}

const std::vector<fwk::cTraceEntry>& TraceCapture::Entries() const {
    return Seen();
}
