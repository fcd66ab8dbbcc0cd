#pragma once

#include <string>

namespace fwk {

// Whom a trace concerns: the peer the process is handling (cTraceSubject).
struct cTracePeer {
    // Whom it is counted for, one peer however it shows (a HAN user whatever address it
    // comes from); empty for the process's own traces.
    std::string key;
    // How a record names it ("viewer from 192.168.1.20"): escaped and cut.
    std::string text;
    // An administrator: its records are never counted together with another peer's.
    bool trusted = false;
};

// One trace record.
struct cTraceEntry {
    std::string module; // the module word ("SERVICE", "KMB", ...)
    std::string id;     // three digits, one per call site
    int level = 0;      // 0 progress, 1 error, 2 success
    std::string text;
    std::string detail;
    std::string file;
    int line = 0;
    // The peer the process was handling (cTraceSubject); all empty for none.
    cTracePeer subject;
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
    // Whether a record of this level goes anywhere: printed, observed, or a failure
    // for the audit hook. The trace macros ask first, so a text nobody reads is never
    // built.
    static bool IsOn(int level);
    // Reads "trace.levels" again; fwkInit calls it after taking the command line.
    static void Configure();
};

// A trace from the current source line; text and detail are built only when the
// level is on.
#define FWK_TRACE(module, id, level, text, detail)                                           \
    do {                                                                                     \
        const int fwkTraceLevel_ = (level);                                                  \
        if (::fwk::cTracepoint::IsOn(fwkTraceLevel_)) {                                      \
            ::fwk::cTracepoint::Call((module), (id), fwkTraceLevel_, (text), (detail), __FILE__, \
                                     __LINE__);                                              \
        }                                                                                    \
    } while (false)
// The same with the detail optional, for a module's own short trace macro:
// FWK_TRACE_TEXT("SESSION", "007", 0, text) or (..., text, detail).
#define FWK_TRACE_TEXT(module, id, level, ...) \
    FWK_TRACE_TEXT_PICK(__VA_ARGS__, FWK_TRACE_TEXT_2, FWK_TRACE_TEXT_1, )(module, id, level, __VA_ARGS__)
#define FWK_TRACE_TEXT_PICK(a, b, which, ...) which
#define FWK_TRACE_TEXT_1(module, id, level, text) FWK_TRACE(module, id, level, text, std::string())
#define FWK_TRACE_TEXT_2(module, id, level, text, detail) FWK_TRACE(module, id, level, text, detail)

// Installs the audit hook (null removes it); the previous hook is returned.
AuditRecordLogFunc fwk_RegisterAuditRecordLogFunc(AuditRecordLogFunc func);
// Installs an observer of every trace record of any level (null removes it), for
// the tests' trace capture; the previous observer is returned.
AuditRecordLogFunc fwk_RegisterTraceObserver(AuditRecordLogFunc func);

// Traces the text at level 1 and ends the process abnormally.
[[noreturn]] void FatalErrorDo(const std::string& text, const char* file, int line);

} // namespace fwk
