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

// A hook that sees every trace record, such as the log client's audit hook.
using AuditRecordLogFunc = bool (*)(const cTraceEntry& entry);

// Traces go to standard error as "MODULE id level text [detail] (file:line)". The
// property "trace.levels" (levels separated by commas, "none" for none) picks the
// levels that are printed; the hook sees every record whatever is printed.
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

// Installs the hook (null removes it); the previous hook is returned.
AuditRecordLogFunc fwk_RegisterAuditRecordLogFunc(AuditRecordLogFunc func);

// Traces the text at level 1 and ends the process abnormally.
[[noreturn]] void FatalErrorDo(const std::string& text, const char* file, int line);

} // namespace fwk
