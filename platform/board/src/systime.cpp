#include "board/systime.h"

#include "board/board.h"
#include "fwk/sCalendar.h"

namespace board {

bool SetSystime(const std::string& text) {
    // Exactly one blank between date and time; the calendar reads the "T" form and
    // refuses dates that do not exist.
    if (text.size() != 19 || text[10] != ' ') {
        return false;
    }
    std::string dated = text;
    dated[10] = 'T';
    for (std::size_t i = 0; i < dated.size(); ++i) {
        const bool separator = i == 4 || i == 7 || i == 10 || i == 13 || i == 16;
        if (!separator && (dated[i] < '0' || dated[i] > '9')) {
            return false;
        }
    }
    fwk::sCalendar calendar;
    std::string error;
    if (!calendar.FromLocalString(dated, error)) {
        return false;
    }
    return WriteStateFile("systime", text);
}

} // namespace board
