// The switch-table blacklist's file as the relay manager reads it at its start: any
// text gives table ids alone, each once, at most the bound's number of them, and says
// a problem exactly when it is not the file written for those ids; that file stays
// within the file's bound and reads back as the same ids.
// Input: the file's text.
#include "switchtableBlacklist.h"

#include "switchio/SwitchTableRules.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_set>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using switchYard::cSwtProfileBlacklist;
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::string problem;
    const std::vector<std::string> ids = cSwtProfileBlacklist::Parse(text, problem);
    if (ids.size() > cSwtProfileBlacklist::kMaxIds) {
        std::abort();
    }
    std::unordered_set<std::string> seen;
    for (const std::string& id : ids) {
        if (!switchIO::IsSwitchTableId(id) || !seen.insert(id).second) {
            std::abort();
        }
    }
    const std::string written = cSwtProfileBlacklist::Text(ids);
    std::string again;
    if (written.size() > cSwtProfileBlacklist::kMaxFileBytes ||
        cSwtProfileBlacklist::Parse(written, again) != ids || !again.empty() ||
        problem.empty() != (text == written)) {
        std::abort();
    }
    return 0;
}
