#pragma once

// What the tests of switch tables on the whole box share: a user who may post them,
// a table, the rows of a crontab and a row run as cron runs it.
#include "fwktest/Process.h"
#include "peertest/HanBox.h"

#include <sstream>
#include <string>
#include <vector>

namespace switchtablebox {

// A user of the relays' folder, who may post switch tables.
inline const char* const kOtto =
    "<usermanagement id=\"otto\"><user-profile><user-name>otto</user-name>"
    "<role-name>EMT</role-name><password>Otto-Geheim-1</password></user-profile></usermanagement>";
inline const char* const kTables = "/pux/kmb/cls/relays/swt/";
inline const char* const kLogin = "?user=otto&password=Otto-Geheim-1";
// The mark line of a box's lines in the crontab: it names the folder of the box's
// crontab file.
inline std::string Mark(const peertest::HanBox& box) {
    return "# switchyard: the switch tables' rows of the box in " + box.F("cron") +
           "; it rewrites these lines up to its end line";
}

// A table of one handler with one action, from 01.01.2024 on, up to `validTo` when it
// is given (DD.MM.YYYY).
inline std::string Table(const std::string& id, const std::string& device,
                         const std::string& minutes, const std::string& hours,
                         const std::string& validTo = "") {
    return "<switchtable id=\"" + id + "\" validFrom=\"01.01.2024\"" +
           (validTo.empty() ? "" : " validTo=\"" + validTo + "\"") + "><switch-handler type=\"" +
           device +
           "\" priority=\"1\"><Action type=\"on\" duration=\"inf\" activationDelay=\"0s\">"
           "<Minutes>" +
           minutes + "</Minutes><Hours>" + hours +
           "</Hours><Days>*</Days><Months>*</Months><Weekday>*</Weekday></Action>"
           "</switch-handler></switchtable>";
}

inline bool HasRow(const std::string& crontab, const std::string& id) {
    return crontab.find(" -id " + id + " ") != std::string::npos;
}

// The rows of the scheduler's part of a crontab.
inline std::vector<std::string> Rows(const std::string& crontab) {
    std::vector<std::string> rows;
    std::istringstream lines(crontab);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find("/switchctl ") != std::string::npos) {
            rows.push_back(line);
        }
    }
    return rows;
}

// A row at every minute as the box writes it for the relay manager `sap`, whose
// switchctl switches `relay` on for good at `priority` for the table `id`.
inline std::string BoxRow(const peertest::HanBox& box, const std::string& sap,
                          const std::string& relay, int priority, const std::string& id) {
    return "* * * * * " + fwktest::BinDir() + "/switchctl -command switch -name " + relay +
           " -priority " + std::to_string(priority) + " -state on -delay 0s -duration inf -id " +
           id + " -switchyard.sap " + sap +
           " -trace.levels none 2>&1 >/dev/null | { /bin/dd of=" + box.F("cron/crond.log") +
           " oflag=append,nofollow,nonblock conv=notrunc status=none 2>/dev/null || /bin/cat "
           ">/dev/null; }";
}

// A row run as cron runs it: its command, after the five time fields, by /bin/sh in
// cron's environment. Its exit code, or -1000 when it did not end within 20 s.
inline int RunAsCron(const std::string& row) {
    std::istringstream fields(row);
    std::string field;
    for (int i = 0; i < 5; ++i) {
        fields >> field;
    }
    std::string command;
    std::getline(fields, command);
    fwktest::ChildProcess shell("/usr/bin/env",
                                {"-i", "PATH=/usr/bin:/bin", "HOME=/root", "SHELL=/bin/sh",
                                 "/bin/sh", "-c", command.substr(1)});
    return shell.Wait(20000);
}

} // namespace switchtablebox
