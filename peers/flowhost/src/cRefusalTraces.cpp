#include "cRefusalTraces.h"

namespace flowhost {

bool cRefusalTraces::Admit(long long nowMs, unsigned long& untraced) {
    // A clock set back starts a new minute too.
    if (m_traced == 0 || nowMs - m_minuteStartMs >= kMinuteMs || nowMs < m_minuteStartMs) {
        m_minuteStartMs = nowMs;
        m_traced = 0;
    }
    if (m_traced >= kPerMinute) {
        ++m_untraced;
        return false;
    }
    ++m_traced;
    untraced = m_untraced;
    m_untraced = 0;
    return true;
}

} // namespace flowhost
