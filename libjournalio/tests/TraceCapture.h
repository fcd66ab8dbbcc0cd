#pragma once

#include "fwk/cTracepoint.h"

#include <vector>

// Collects the trace records written while it lives.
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
