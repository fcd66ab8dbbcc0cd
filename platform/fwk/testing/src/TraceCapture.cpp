/*
 * Collects trace entries in one list shared by the process, because the observer is a plain
 * function. A capture clears the list at both ends, so a nested one would empty the outer one's
 * entries.
 */
#include "fwktest/TraceCapture.h"

namespace fwktest {

namespace {
std::vector<fwk::cTraceEntry>& Recorded() {
    static std::vector<fwk::cTraceEntry> entries;
    return entries;
}

bool Record(const fwk::cTraceEntry& entry) {
    Recorded().push_back(entry);
    return true;
}
} // namespace

TraceCapture::TraceCapture() : m_previous(fwk::fwk_RegisterTraceObserver(Record)) {
    Recorded().clear();
}

TraceCapture::~TraceCapture() {
    fwk::fwk_RegisterTraceObserver(m_previous);
    Recorded().clear();
}

const std::vector<fwk::cTraceEntry>& TraceCapture::Entries() const {
    return Recorded();
}

} // namespace fwktest
