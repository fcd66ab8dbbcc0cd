#include "fwk/cTracepoint.h"
#include "fwk/TraceText.h"

#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTime.h"
#include "fwk/cTraceSubject.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace fwk {

namespace {
struct TraceState {
    unsigned printedLevels = ~0u; // bit n: level n is printed
    AuditRecordLogFunc hook = nullptr;
    AuditRecordLogFunc observer = nullptr;
};

// The trace level of records that report a failure: the only ones the audit hook sees.
constexpr int kErrorLevel = 1;

TraceState& State() {
    static TraceState state;
    return state;
}

const char* BaseName(const char* file) {
    if (file == nullptr) {
        return "";
    }
    const char* slash = std::strrchr(file, '/');
    return slash != nullptr ? slash + 1 : file;
}
} // namespace

void cTracepoint::Configure() {
    const std::string levels = fwkProperties().GetStringForKey("trace.levels", "");
    unsigned mask = ~0u;
    if (!levels.empty()) {
        mask = 0;
        for (const std::string& word : cHelper::GetStringTokens(levels, ",")) {
            unsigned level = 0;
            if (cHelper::StringToNum(word, level) && level < 32) {
                mask |= 1u << level;
            }
        }
    }
    State().printedLevels = mask;
}

bool cTracepoint::IsOn(int level) {
    const TraceState& state = State();
    return (level >= 0 && level < 32 && (state.printedLevels & (1u << level)) != 0) ||
           state.observer != nullptr || (state.hook != nullptr && level == kErrorLevel);
}

void cTracepoint::Call(const std::string& module, const std::string& id, int level, const std::string& text,
                       const std::string& detail, const char* file, int line) {
    TraceState& state = State();
    if (level >= 0 && level < 32 && (state.printedLevels & (1u << level)) != 0) {
        const std::string time = cTime::Now().ToISO8601String();
        std::fprintf(stderr, "%s %s %s %d %s%s%s (%s:%d)\n", time.c_str(), ConsoleText(module).c_str(),
                     ConsoleText(id).c_str(), level, ConsoleText(text).c_str(), detail.empty() ? "" : " ",
                     ConsoleText(detail).c_str(), BaseName(file), line);
    }
    if (state.observer == nullptr && (state.hook == nullptr || level != kErrorLevel)) {
        return;
    }
    const cTraceEntry entry{
        module, id, level, text, detail, BaseName(file), line, cTraceSubject::Current()};
    if (state.observer != nullptr) {
        state.observer(entry);
    }
    if (state.hook != nullptr && level == kErrorLevel) {
        state.hook(entry);
    }
}

namespace {
std::string Escaped(const std::string& text, bool keepLineBreaks) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size());
    for (std::size_t n = 0; n < text.size(); ++n) {
        const char c = text[n];
        const auto byte = static_cast<unsigned char>(c);
        const bool lineBreak =
            c == '\n' || (c == '\r' && n + 1 < text.size() && text[n + 1] == '\n');
        if (keepLineBreaks && lineBreak) {
            out += c;
        } else if (byte < 0x20 || byte == 0x7f) {
            out += "\\x";
            out += kHex[byte >> 4];
            out += kHex[byte & 0x0f];
        } else if (c == '\\') {
            out += "\\\\";
        } else {
            out += c;
        }
    }
    return out;
}
} // namespace

std::string ConsoleText(const std::string& text) {
    return Escaped(text, false);
}

std::string ConsoleLines(const std::string& text) {
    return Escaped(text, true);
}

AuditRecordLogFunc fwk_RegisterTraceObserver(AuditRecordLogFunc func) {
    AuditRecordLogFunc previous = State().observer;
    State().observer = func;
    return previous;
}

AuditRecordLogFunc fwk_RegisterAuditRecordLogFunc(AuditRecordLogFunc func) {
    AuditRecordLogFunc previous = State().hook;
    State().hook = func;
    return previous;
}

void FatalErrorDo(const std::string& text, const char* file, int line) {
    cTracepoint::Call("FWK", "999", 1, "fatal error: " + text, "", file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace fwk
