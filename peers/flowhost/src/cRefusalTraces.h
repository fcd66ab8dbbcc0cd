#pragma once

namespace flowhost {

// How many refused requests the host traces: a peer that sends requests it has no right
// to, without end, must not flood the error output with a line for each. The first
// kPerMinute refusals of a minute are traced; the others are counted, and the count goes
// with the next one traced.
class cRefusalTraces {
public:
    static constexpr int kPerMinute = 10;
    static constexpr long long kMinuteMs = 60000;

    // True when a refusal at `nowMs` is to be traced; then `untraced` holds how many were
    // left out since the last one traced.
    bool Admit(long long nowMs, unsigned long& untraced);

private:
    long long m_minuteStartMs = 0;
    int m_traced = 0;
    unsigned long m_untraced = 0;
};

} // namespace flowhost
