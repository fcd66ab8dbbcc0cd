#pragma once

namespace logClient {

class cLogClient;

// Clears the process's audit client when it is `client`, and the trace hook with it
// when the hook installed is the audit API's.
void ForgetLogClient(cLogClient* client);

// While one lives, traces are not turned into audit records: a trace made while a
// record is being written (a failed send, a closing channel) would otherwise write a
// record again, from inside that write.
class cTraceHookPause {
public:
    cTraceHookPause();
    ~cTraceHookPause();
    cTraceHookPause(const cTraceHookPause&) = delete;
    cTraceHookPause& operator=(const cTraceHookPause&) = delete;

private:
    bool m_wasPaused;
};

} // namespace logClient
