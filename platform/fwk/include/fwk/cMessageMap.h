#pragma once

#include <functional>
#include <map>
#include <string>

namespace fwk {

class cMsg;
class cChannel;

// Message names to handlers. An entry may be bound to one channel; the entry
// "_DEFAULT_" takes every message without an entry of its own.
class cMessageMap {
public:
    using Handler = std::function<void(cMsg&)>;

    void AddEntry(const std::string& name, Handler handler, cChannel* channel);
    // Runs the handler of the message's name (or "_DEFAULT_"); false when there is none.
    bool Dispatch(cMsg& msg) const;
    bool HasEntry(const std::string& name) const { return m_entries.count(name) != 0; }

private:
    struct Entry {
        Handler handler;
        cChannel* channel; // null: any channel
    };
    std::map<std::string, Entry> m_entries;
};

} // namespace fwk
