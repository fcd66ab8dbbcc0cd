#pragma once

// A host for the database tests: it converts old rows by prefixing their content
// with "new:", can refuse one row, and keeps every progress report.

#include "TestTree.h"

#include <sqlite3.h>
#include <string>
#include <vector>

namespace kmbtest {

class DatabaseHost : public TestHost {
public:
    bool ConvertStoredContent(const std::string& tag, fwk::cData& content,
                              fwk::cData& /*signature*/, fwk::cData& newContent,
                              std::string& error) override {
        tags.push_back(tag);
        const std::string old(reinterpret_cast<const char*>(content.Data()), content.Size());
        converted.push_back(old);
        if (old == refuse) {
            error = refusal;
            return false;
        }
        const std::string fresh = "new:" + old;
        newContent.Assign(fresh.data(), fresh.size());
        return true;
    }
    void ReportProgress(cMeterflow* /*processor*/, const std::string& phase,
                        unsigned percent) override {
        progress.push_back(phase + " " + std::to_string(percent));
    }

    // The content of the row the host refuses, and the reason it gives.
    std::string refuse;
    std::string refusal;
    std::vector<std::string> tags;
    std::vector<std::string> converted;
    std::vector<std::string> progress;
};

// The key text the processor makes of TestHost's key bytes.
inline const char* TestKeyText() {
    return "01ab";
}

// Builds a database at schema version `version` with the layouts of the earlier
// releases, holding the rows `contents` in hanprofiles (row version 0 where the
// layout has a version column, 1 from version 4 on).
bool BuildOldDatabase(const std::string& file, int version,
                      const std::vector<std::string>& contents);

// Runs one statement on a database file of its own and gives the first column of
// the first row as text ("" for none or on failure).
std::string QueryText(const std::string& file, const std::string& statement);

} // namespace kmbtest
