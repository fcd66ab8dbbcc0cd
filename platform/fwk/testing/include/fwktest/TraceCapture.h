#pragma once

#include "fwk/cTracepoint.h"

#include <vector>

namespace fwktest {

// Records every trace made while it lives (one capture at a time); the trace hook
// that was installed before comes back when it ends.
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    const std::vector<fwk::cTraceEntry>& Entries() const;

private:
    fwk::AuditRecordLogFunc m_previous;
};

} // namespace fwktest
