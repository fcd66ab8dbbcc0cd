/*
 * Checks the arguments of board commands and prints their results, all on the stream of the call.
 * Text from outside passes through ConsoleText before it is printed. A failed check or write
 * reports itself, so the caller just has to stop and return.
 */
#include "BoardCall.h"

#include "board/board.h"

#include "fwk/TraceText.h"
#include "fwk/cHelper.h"

namespace boardctl {

void PrintFields(const Call& call, const Fields& fields, const char* separator) {
    for (const auto& field : fields) {
        // Process names and state files hold whatever was put there.
        call.out << fwk::ConsoleText(field.first) << separator << fwk::ConsoleText(field.second)
                 << "\n";
    }
}

// Both limits are allowed: with 1 to 4, "4" is accepted and "5" refused. On failure value keeps
// what it held.
bool Number(const Call& call, const std::string& text, const char* what, unsigned long long min,
            unsigned long long max, unsigned long long& value) {
    unsigned long long read = 0;
    if (!fwk::cHelper::StringToNum(text, read) || read < min || read > max) {
        call.out << "Command: " << call.Word() << ": " << what << " '" << fwk::ConsoleText(text)
                 << "' is no number from " << min << " to " << max << "\n";
        return false;
    }
    value = read;
    return true;
}

bool Text(const Call& call, const std::string& text, const char* what,
          bool (*isValid)(const std::string&)) {
    if (!isValid(text)) {
        call.out << "Command: " << call.Word() << ": invalid " << what << " '"
                 << fwk::ConsoleText(text) << "'\n";
        return false;
    }
    return true;
}

int Result(bool ok) {
    return ok ? 0 : -1;
}

// The message names the folder, since a failed write usually needs a look there. Success prints
// nothing.
int Written(const Call& call, bool ok) {
    if (!ok) {
        call.out << "Command: " << call.Word() << ": not written to the board folder "
                 << fwk::ConsoleText(board::BoardDir()) << "\n";
    }
    return Result(ok);
}

} // namespace boardctl
