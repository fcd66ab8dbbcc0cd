/*
 * Sends trace calls to stderr and to two optional callbacks, and escapes text so that control
 * characters cannot disturb the output. Configure sets the mask of printed levels, which IsOn and
 * Call read from the same static state as the callbacks. The text functions at the end differ only
 * in the rules, limit and quotes they put around Escaped. A fatal error goes out as an ordinary
 * trace call before the process aborts.
 */
#include "fwk/cTracepoint.h"
#include "fwk/TraceText.h"

#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTime.h"
#include "fwk/cTraceSubject.h"

#include <algorithm>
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

// Built on first use, so a trace call from another static initialiser finds it ready.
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

// An empty setting prints all 32 levels; "1,3" gives mask 2 + 8 = 10. Words that are no number, or
// are 32 and above, are passed over, so a setting without one usable word prints nothing.
void cTracepoint::Configure() {
    const std::string levels = fwkProperties().GetStringForKey("trace.levels", "");
    unsigned mask = ~0u;
    if (!levels.empty()) {
        mask = 0;
        for (const std::string& word : cHelper::GetStringTokens(levels, ",")) {
            unsigned level = 0;
            // Shifting a 32-bit value by 32 or more is undefined, hence the bound before the
            // shift.
            if (cHelper::StringToNum(word, level) && level < 32) {
                mask |= 1u << level;
            }
        }
    }
    State().printedLevels = mask;
}

// Has to agree with the conditions in Call, or a caller that asks first would drop records a
// callback wants. An observer turns on every level, even one outside 0 to 31; the hook only level
// 1.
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
        // Only the printed line is escaped; the callbacks below get the strings as they came.
        std::fprintf(stderr, "%s %s %s %d %s%s%s (%s:%d)\n", time.c_str(), ConsoleText(module).c_str(),
                     ConsoleText(id).c_str(), level, ConsoleText(text).c_str(), detail.empty() ? "" : " ",
                     ConsoleText(detail).c_str(), BaseName(file), line);
    }
    // Ends here when no callback would take the record, which spares building the entry.
    if (state.observer == nullptr && (state.hook == nullptr || level != kErrorLevel)) {
        return;
    }
    const cTraceEntry entry{
        module, id, level, text, detail, BaseName(file), line, cTraceSubject::Current()};
    // A level 1 record goes to both callbacks, the observer first.
    if (state.observer != nullptr) {
        state.observer(entry);
    }
    if (state.hook != nullptr && level == kErrorLevel) {
        state.hook(entry);
    }
}

namespace {
// The length of the UTF-8 character that starts at `at`: 2 to 4 when the bytes there
// make one, else 1 (ASCII, or a byte that starts none).
std::size_t CharacterLength(const std::string& text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // 0xc0 and 0xc1 could only begin overlong forms, and bytes above 0xf4 would pass U+10FFFF, so
    // none of them counts as a lead byte.
    const std::size_t length = lead >= 0xc2 && lead <= 0xdf   ? 2
                               : lead >= 0xe0 && lead <= 0xef ? 3
                               : lead >= 0xf0 && lead <= 0xf4 ? 4
                                                              : 1;
    // The text ends inside the character, so its lead byte is treated alone.
    if (at + length > text.size()) {
        return 1;
    }
    for (std::size_t n = at + 1; n < at + length; ++n) {
        // Continuation bytes have the bit pattern 10xxxxxx.
        if ((static_cast<unsigned char>(text[n]) & 0xc0) != 0x80) {
            return 1;
        }
    }
    return length;
}

struct EscapeRules {
    bool keepLineBreaks = false;
    bool escapeQuotes = false;
};

// Appends the escaped form of the character at `at` to `out`, unless `out` would grow
// past `maxBytes`; the position after the character, or `at` when it did not fit.
std::size_t AppendEscaped(const std::string& text, std::size_t at, EscapeRules rules,
                          std::size_t maxBytes, std::string& out) {
    static const char kHex[] = "0123456789abcdef";
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    // A carriage return counts as a line break only before a newline; alone it would send the
    // cursor back over the line, so it is escaped even where line breaks are kept.
    const bool lineBreak = c == '\n' || (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
    char escaped[4] = {'\\', c, 0, 0};
    const char* form = text.data() + at;
    std::size_t formLength = 1;
    if ((byte < 0x20 || byte == 0x7f) && !(rules.keepLineBreaks && lineBreak)) {
        // Byte 0x1b becomes the four characters \x1b: the high half gives 1, the low half b.
        escaped[1] = 'x';
        escaped[2] = kHex[byte >> 4];
        escaped[3] = kHex[byte & 0x0f];
        form = escaped;
        formLength = 4;
    } else if (c == '\\' || (rules.escapeQuotes && c == '"')) {
        // Doubling the backslash keeps a literal "\x1b" in the text distinct from an escaped
        // control byte.
        form = escaped;
        formLength = 2;
    } else if (byte >= 0x80) {
        formLength = CharacterLength(text, at);
    }
    // The whole form is measured before any of it is appended, so a limit never splits an escape
    // or a multi-byte character.
    if (out.size() + formLength > maxBytes) {
        return at;
    }
    out.append(form, formLength);
    // An escape stands for one input byte, whether it took two or four to write.
    return at + (form == escaped ? 1 : formLength);
}

// Stops at the first character that does not fit, even if a later one would. "ab" and a newline
// with limit 4 give "ab", because the newline's form would need 6 bytes in total.
std::string Escaped(const std::string& text, EscapeRules rules, std::size_t maxBytes) {
    std::string out;
    // The minimum also keeps the unlimited case from asking for npos bytes.
    out.reserve(std::min(text.size(), maxBytes));
    std::size_t at = 0;
    while (at < text.size()) {
        // Printable ASCII, most of any text, stands as it is.
        const char c = text[at];
        if (c >= 0x20 && c < 0x7f && c != '\\' && !(rules.escapeQuotes && c == '"')) {
            if (out.size() >= maxBytes) {
                break;
            }
            out.push_back(c);
            ++at;
            continue;
        }
        const std::size_t next = AppendEscaped(text, at, rules, maxBytes, out);
        // No progress means the character did not fit; going on would loop forever.
        if (next == at) {
            break;
        }
        at = next;
    }
    return out;
}

constexpr std::size_t kWhole = std::string::npos;
} // namespace

std::string ConsoleText(const std::string& text) {
    return Escaped(text, EscapeRules{}, kWhole);
}

std::string ConsoleLines(const std::string& text) {
    return Escaped(text, EscapeRules{true, false}, kWhole);
}

std::string ConsoleTextCut(const std::string& text, std::size_t maxBytes) {
    return Escaped(text, EscapeRules{}, maxBytes);
}

// The limit covers the text between the quotes, so the result can be two bytes longer.
std::string QuotedText(const std::string& text, std::size_t maxBytes) {
    return '"' + Escaped(text, EscapeRules{false, true}, maxBytes) + '"';
}

// The previous observer is returned so that a caller can put it back; null switches observing off.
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

// Level 1 lets the audit hook see the failure too, and stderr is flushed because abort need not do
// it.
void FatalErrorDo(const std::string& text, const char* file, int line) {
    cTracepoint::Call("FWK", "999", 1, "fatal error: " + text, "", file, line);
    std::fflush(stderr);
    std::abort();
}

} // namespace fwk
