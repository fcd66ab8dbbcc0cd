#include "BoardCall.h"

#include "fwk/cHelper.h"

namespace boardctl {

void PrintFields(const Call& call, const Fields& fields, const char* separator) {
    for (const auto& field : fields) {
        call.out << field.first << separator << field.second << "\n";
    }
}

std::string Shown(const std::string& text) {
    std::string shown = text;
    for (char& c : shown) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            c = '?';
        }
    }
    return shown;
}

bool Number(const Call& call, const std::string& text, const char* what, unsigned long long min,
            unsigned long long max, unsigned long long& value) {
    unsigned long long read = 0;
    if (!fwk::cHelper::StringToNum(text, read) || read < min || read > max) {
        call.out << "Command: " << call.Word() << ": " << what << " '" << Shown(text)
                 << "' is no number from " << min << " to " << max << "\n";
        return false;
    }
    value = read;
    return true;
}

bool Text(const Call& call, const std::string& text, const char* what,
          bool (*isValid)(const std::string&)) {
    if (!isValid(text)) {
        call.out << "Command: " << call.Word() << ": invalid " << what << " '" << Shown(text)
                 << "'\n";
        return false;
    }
    return true;
}

int Result(bool ok) {
    return ok ? 0 : -1;
}

} // namespace boardctl
