/*
 * Holds a moment as UTC seconds and converts it to and from calendar text. Local forms follow the
 * time zone of the process, through the C library.
 */
#include "fwk/sCalendar.h"

#include "fwk/cClock.h"

#include <cstdio>
#include <ctime>

namespace fwk {

namespace {
// tm counts years from 1900 and months from 0.
std::string Format(const tm& parts) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
    return text;
}
} // namespace

sCalendar sCalendar::FromNow() {
    sCalendar calendar;
    const std::int64_t ms = cClock::NowMs();
    // Rounds down before 1970 as well: -1 ms gives -((1 + 999) / 1000) = -1, where plain division
    // would give 0.
    calendar.m_utcSeconds = ms >= 0 ? ms / 1000 : -((-ms + 999) / 1000);
    return calendar;
}

bool sCalendar::FromLocalString(const std::string& text, std::string& error) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char tail = 0;
    // The extra %c catches trailing characters, and the length check catches short fields, which
    // %2d would accept: "2024-1-05T10:00:00" has 18 characters.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &year, &month, &day, &hour, &minute, &second, &tail) != 6 ||
        text.size() != 19) {
        error = "invalid local time: " + text;
        return false;
    }
    tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // Lets mktime find out whether summer time applies. A local hour skipped by the clock change
    // comes back shifted, so the comparison below refuses it.
    parts.tm_isdst = -1;
    const time_t seconds = mktime(&parts);
    // mktime rolls 31 February over into March: such a date does not exist.
    if (seconds == static_cast<time_t>(-1) || parts.tm_year != year - 1900 || parts.tm_mon != month - 1 ||
        parts.tm_mday != day || parts.tm_hour != hour || parts.tm_min != minute || parts.tm_sec != second) {
        error = "invalid local time: " + text;
        return false;
    }
    // Set only after all checks, so invalid text leaves the old moment in place.
    m_utcSeconds = seconds;
    return true;
}

// The local clock reading counted as if it were UTC: moment 0 in a zone one hour ahead gives 3600.
std::int64_t sCalendar::GetLocalSeconds() const {
    const time_t seconds = static_cast<time_t>(m_utcSeconds);
    tm parts{};
    localtime_r(&seconds, &parts);
    return m_utcSeconds + parts.tm_gmtoff;
}

std::string sCalendar::UTCString(bool withZone) const {
    const time_t seconds = static_cast<time_t>(m_utcSeconds);
    tm parts{};
    gmtime_r(&seconds, &parts);
    return Format(parts) + (withZone ? "Z" : "");
}

std::string sCalendar::LocalString(bool withZone) const {
    const time_t seconds = static_cast<time_t>(m_utcSeconds);
    tm parts{};
    localtime_r(&seconds, &parts);
    std::string text = Format(parts);
    if (withZone) {
        // The sign is split off so that the minutes do not turn negative: -12600 becomes 12600,
        // then 3 hours and 1800 / 60 = 30 minutes, "-03:30".
        const long offset = parts.tm_gmtoff < 0 ? -parts.tm_gmtoff : parts.tm_gmtoff;
        char zone[32];
        std::snprintf(zone, sizeof zone, "%c%02d:%02d", parts.tm_gmtoff < 0 ? '-' : '+',
                      static_cast<int>(offset / 3600 % 100), static_cast<int>(offset % 3600 / 60));
        text += zone;
    }
    return text;
}

} // namespace fwk
