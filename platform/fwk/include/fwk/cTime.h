#pragma once

#include "fwk/ISerialize.h"

#include <cstdint>

namespace fwk {

// A point in time, or a span, in milliseconds. A point counts from 1970-01-01 UTC.
// Byte form: version header, the milliseconds as 8 bytes. Text form: ISO 8601 in UTC
// with milliseconds ("2026-12-17T08:30:00.000Z").
class cTime : public ISerialize {
public:
    cTime() = default;
    cTime(const cTime&) = default;
    cTime& operator=(const cTime&) = default;

    // The current time of the process's clock (cClock). The flag is kept for
    // callers that ask for UTC; every cTime is UTC.
    static cTime Now(bool utc = true);
    static cTime FromMilliSeconds(std::int64_t ms, bool utc = true);
    // A relative time text: one or more groups of a number and a unit ("ms", "s",
    // "m", "h", "d"), such as "30s", "5m" or "1h30m". `ok` tells whether the text
    // was read; on failure the span is 0.
    static cTime CreateFromRelativeString(const std::string& text, bool& ok);
    // A point in the text form ToISO8601String writes, the milliseconds optional
    // ("2026-12-17T08:30:00.000Z", "2026-12-17T08:30:00Z"). `ok` tells whether the
    // text was read; on failure the time is 0.
    static cTime CreateFromISO8601String(const std::string& text, bool& ok);

    std::int64_t ToMilliSeconds() const { return m_ms; }
    std::string ToISO8601String() const;

    static std::string sTypeName() { return "cTime"; }
    int Version() const override { return 1; }
    std::string TypeName() const override { return sTypeName(); }
    using ISerialize::Deserialize;
    using ISerialize::Serialize;
    bool Serialize(cSerializeBuffer& buffer) const override;
    bool Deserialize(cSerializeBuffer& buffer) override;
    std::string ToString(const std::string& format) const override;

    friend bool operator==(const cTime& a, const cTime& b) { return a.m_ms == b.m_ms; }
    friend bool operator!=(const cTime& a, const cTime& b) { return a.m_ms != b.m_ms; }
    friend bool operator<(const cTime& a, const cTime& b) { return a.m_ms < b.m_ms; }

private:
    std::int64_t m_ms = 0;
};

} // namespace fwk
