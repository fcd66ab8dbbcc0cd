#pragma once

#include <string>

namespace fwk {

// One trace record.
struct cTraceEntry {
    std::string module; // the module word ("SERVICE", "KMB", ...)
    std::string id;     // three digits, one per call site
    int level = 0;      // 0 progress, 1 error, 2 success
    std::string text;
    std::string detail;
    std::string file;
    int line = 0;
};

// A hook that sees trace records, such as the log client's audit hook.
using AuditRecordLogFunc = bool (*)(const cTraceEntry& entry);

// Traces go to standard error as "TIME MODULE id level text [detail] (file:line)",
// TIME being UTC to the millisecond ("2026-03-01T12:00:00.000Z"). The property
// "trace.levels" (levels separated by commas, "none" for none) picks the levels that
// are printed. The audit hook sees the records that report a failure (level 1)
// whatever is printed: progress and success are no audit matter, and as records they
// would crowd out the real ones.
class cTracepoint {
public:
    static void Call(const std::string& module, const std::string& id, int level, const std::string& text,
                     const std::string& detail, const char* file, int line);
    // Reads "trace.levels" again; fwkInit calls it after taking the command line.
    static void Configure();
};

// A trace from the current source line.
#define FWK_TRACE(module, id, level, text, detail) \
    ::fwk::cTracepoint::Call((module), (id), (level), (text), (detail), __FILE__, __LINE__)

// Installs the audit hook (null removes it); the previous hook is returned.
AuditRecordLogFunc fwk_RegisterAuditRecordLogFunc(AuditRecordLogFunc func);
// Installs an observer of every trace record of any level (null removes it), for
// the tests' trace capture; the previous observer is returned.
AuditRecordLogFunc fwk_RegisterTraceObserver(AuditRecordLogFunc func);

// Traces the text at level 1 and ends the process abnormally.
[[noreturn]] void FatalErrorDo(const std::string& text, const char* file, int line);

} // namespace fwk
