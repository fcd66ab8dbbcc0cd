/*
 * Keeps a point in time or a duration as one signed count of milliseconds and turns it to and from
 * text. Relative strings add up pairs of number and unit, while ISO 8601 strings are checked
 * against a fixed shape before any field is read. Both parsers report through ok and return a
 * default cTime when they refuse the text. The serialized form is a version followed by the count.
 */
#include "fwk/cTime.h"

#include "fwk/cClock.h"
#include "fwk/cSerializeBuffer.h"

#include <cctype>
#include <cstdio>
#include <ctime>
#include <string>

namespace fwk {

namespace {
// Longest relative time accepted: 100 years, far beyond any relay duration, and
// far from overflowing the millisecond count.
constexpr std::int64_t kMaxRelativeMs = 100LL * 366 * 24 * 3600 * 1000;

// Zero stands for an unknown unit, the empty one included, so a bare number such as "5" is
// refused.
std::int64_t UnitMs(const std::string& unit) {
    if (unit == "ms") {
        return 1;
    }
    if (unit == "s") {
        return 1000;
    }
    if (unit == "m") {
        return 60 * 1000;
    }
    if (unit == "h") {
        return 3600 * 1000;
    }
    if (unit == "d") {
        return 24 * 3600 * 1000;
    }
    return 0;
}
} // namespace

cTime cTime::Now(bool utc) { return FromMilliSeconds(cClock::NowMs(), utc); }

// The flag has no effect: the count is the same in any time zone.
cTime cTime::FromMilliSeconds(std::int64_t ms, bool /*utc*/) {
    cTime time;
    time.m_ms = ms;
    return time;
}

// Adds up pairs without separators: "1h30m" gives 3600000 + 1800000 = 5400000. Units may repeat
// and come in any order; a space becomes part of the unit and makes it unknown.
cTime cTime::CreateFromRelativeString(const std::string& text, bool& ok) {
    ok = false;
    std::int64_t total = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        std::int64_t number = 0;
        const std::size_t digitsStart = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            number = number * 10 + (text[i] - '0');
            // Tested after each digit, so the next multiplication by ten cannot overflow.
            if (number > kMaxRelativeMs) {
                return cTime();
            }
            ++i;
        }
        const std::size_t unitStart = i;
        while (i < text.size() && (text[i] < '0' || text[i] > '9')) {
            ++i;
        }
        const std::int64_t unit = UnitMs(text.substr(unitStart, i - unitStart));
        // Dividing the limit avoids an overflowing product: for days it is 36600, so "36600d"
        // passes and "36601d" does not.
        if (unitStart == digitsStart || unit == 0 || number > kMaxRelativeMs / unit) {
            return cTime();
        }
        total += number * unit;
        if (total > kMaxRelativeMs) {
            return cTime();
        }
    }
    if (text.empty()) {
        return cTime();
    }
    ok = true;
    return FromMilliSeconds(total);
}

cTime cTime::CreateFromISO8601String(const std::string& text, bool& ok) {
    ok = false;
    // The writer's shape, digit by digit; the milliseconds may be left out.
    static const std::string kShape = "dddd-dd-ddTdd:dd:dd.dddZ";
    const bool withMillis = text.size() == kShape.size();
    // Lets through a text of exactly 20 characters ending in Z; with the 24 of the full shape, the
    // length is settled before the loop below indexes the text.
    if (!withMillis && text != text.substr(0, 19) + "Z") {
        return cTime();
    }
    const std::string shape = withMillis ? kShape : kShape.substr(0, 19) + "Z";
    for (std::size_t i = 0; i < shape.size(); ++i) {
        const bool digit = std::isdigit(static_cast<unsigned char>(text[i])) != 0;
        if (shape[i] == 'd' ? !digit : text[i] != shape[i]) {
            return cTime();
        }
    }
    // The shape check has left nothing but digits in these places, so stoi cannot throw.
    const auto number = [&text](std::size_t at, std::size_t length) {
        return std::stoi(text.substr(at, length));
    };
    tm parts{};
    parts.tm_year = number(0, 4) - 1900;
    parts.tm_mon = number(5, 2) - 1;
    parts.tm_mday = number(8, 2);
    parts.tm_hour = number(11, 2);
    parts.tm_min = number(14, 2);
    parts.tm_sec = number(17, 2);
    const int millis = withMillis ? number(20, 3) : 0;
    // timegm would carry such values into the next minute, hour or day. A leap second written as
    // 60 is refused as well.
    if (parts.tm_hour > 23 || parts.tm_min > 59 || parts.tm_sec > 59) {
        return cTime();
    }
    // timegm rewrites its argument, so the fields as asked are kept for comparison. Month 13 is
    // caught the same way: it comes back as January.
    const tm asked = parts;
    const time_t seconds = timegm(&parts);
    // timegm moves a day that does not exist (February 30) into the next month.
    if (parts.tm_mon != asked.tm_mon || parts.tm_mday != asked.tm_mday) {
        return cTime();
    }
    ok = true;
    return FromMilliSeconds(static_cast<std::int64_t>(seconds) * 1000 + millis);
}

std::string cTime::ToISO8601String() const {
    std::int64_t seconds = m_ms / 1000;
    std::int64_t millis = m_ms % 1000;
    // Division rounds toward zero, so times before 1970 need a borrow: -1 ms becomes second -1 and
    // 999 ms, written as 1969-12-31T23:59:59.999Z.
    if (millis < 0) {
        millis += 1000;
        seconds -= 1;
    }
    const time_t t = static_cast<time_t>(seconds);
    tm parts{};
    gmtime_r(&t, &parts);
    // Written digit by digit: a relay status holds many times, and printf costs more
    // than the rest of writing one.
    char text[] = "0000-00-00T00:00:00.000Z";
    // Fills the field from its last digit backwards, with leading zeros: 7 in width 3 becomes
    // "007".
    const auto put = [&text](std::size_t at, std::size_t width, long value) {
        for (std::size_t i = width; i-- > 0; value /= 10) {
            text[at + i] = static_cast<char>('0' + value % 10);
        }
    };
    const long year = parts.tm_year + 1900L;
    // The fixed text has room for four year digits; other years take the slower way.
    if (year < 0 || year > 9999) {
        char wide[64];
        std::snprintf(wide, sizeof wide, "%04ld-%02d-%02dT%02d:%02d:%02d.%03dZ", year, parts.tm_mon + 1,
                      parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec, static_cast<int>(millis));
        return wide;
    }
    put(0, 4, year);
    put(5, 2, parts.tm_mon + 1);
    put(8, 2, parts.tm_mday);
    put(11, 2, parts.tm_hour);
    put(14, 2, parts.tm_min);
    put(17, 2, parts.tm_sec);
    put(20, 3, static_cast<long>(millis));
    return text;
}

bool cTime::Serialize(cSerializeBuffer& buffer) const {
    SerializeVersion(buffer);
    buffer.WriteInt(m_ms);
    return true;
}

// Reads in the order Serialize writes. A refused version leaves the time unchanged.
bool cTime::Deserialize(cSerializeBuffer& buffer) {
    if (!IsVersion(DeserializeVersion(buffer), 1)) {
        return false;
    }
    return buffer.ReadInt(m_ms);
}

std::string cTime::ToString(const std::string& /*format*/) const { return ToISO8601String(); }

} // namespace fwk
