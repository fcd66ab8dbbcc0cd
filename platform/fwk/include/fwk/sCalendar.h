#pragma once

#include <cstdint>
#include <string>

namespace fwk {

// A point in time seen through the device's time zone.
class sCalendar {
public:
    sCalendar() = default;

    // Now, by the framework clock.
    static sCalendar FromNow();
    // Reads "YYYY-MM-DDTHH:MM:SS" as local time; false with a reason for any other
    // text or a date that does not exist (31 February).
    bool FromLocalString(const std::string& text, std::string& error);

    // Seconds since 1970 as the local wall clock counts them (UTC plus the zone's offset).
    std::int64_t GetLocalSeconds() const;
    std::int64_t GetUtcSeconds() const { return m_utcSeconds; }
    // "YYYY-MM-DDTHH:MM:SS", with "Z" or the zone's offset ("+01:00") when asked.
    std::string UTCString(bool withZone) const;
    std::string LocalString(bool withZone) const;

private:
    std::int64_t m_utcSeconds = 0;
};

} // namespace fwk
