#pragma once

#include "fwk/cMessageMap.h"
#include "fwk/cMsg.h"

namespace fwk {

// What services and message sinks share: a message map that the framework fills
// through InitMessageMap before the first message is handled.
class cMessageTarget {
public:
    virtual ~cMessageTarget() = default;

    virtual std::string ToString() const { return "message target"; }
    // Binds message names to handlers with AddEntry.
    virtual void InitMessageMap() {}
    // A handler that does nothing, for messages a target knows and ignores.
    virtual void OnMsgIgnore(cMsg& msg);
    // Runs the message's handler from the map; false when the map has none.
    virtual bool ProcessMessageHandlers(cMsg& msg);

protected:
    cMessageTarget() = default;
    cMessageTarget(const cMessageTarget&) = delete;
    cMessageTarget& operator=(const cMessageTarget&) = delete;

    // Binds a name to a member handler of the derived class T.
    template <typename T> void AddEntry(const std::string& name, void (T::*handler)(cMsg&), cChannel* channel) {
        T* self = static_cast<T*>(this);
        m_messageMap.AddEntry(name, [self, handler](cMsg& msg) { (self->*handler)(msg); }, channel);
    }
    template <typename T, typename R> void AddEntry(const std::string& name, R (T::*handler)(cMsg&), cChannel* channel) {
        T* self = static_cast<T*>(this);
        m_messageMap.AddEntry(name, [self, handler](cMsg& msg) { (self->*handler)(msg); }, channel);
    }
    cMessageMap& GetMessageMap() { return m_messageMap; }

private:
    void EnsureMessageMap();

    cMessageMap m_messageMap;
    bool m_mapReady = false;
};

} // namespace fwk
