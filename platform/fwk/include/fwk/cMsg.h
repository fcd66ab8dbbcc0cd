#pragma once

#include "fwk/s_uuid.h"

#include <string>

namespace fwk {

class ISerialize;
class cChannel;
class cObject;
class cSerializeBuffer;

// A bus message: a name ("DOMAIN::ACTION-REQ"), a transaction id, at most one
// payload object, an optional security context, a tag that comes back with the
// answer, an error text (empty means success) and, for a received message, the
// channel it arrived on. The message owns its payload and security context.
class cMsg {
public:
    cMsg() = default;
    explicit cMsg(const std::string& type) : m_type(type) {}
    // A copy shares the payload and security context (each holds a reference).
    cMsg(const cMsg& other);
    cMsg& operator=(const cMsg& other);
    ~cMsg();

    const std::string& GetType() const { return m_type; }
    void SetType(const std::string& type) { m_type = type; }
    bool operator==(const std::string& type) const { return m_type == type; }
    bool operator!=(const std::string& type) const { return m_type != type; }

    const s_uuid& GetTid() const { return m_tid; }
    void SetTid(const s_uuid& tid) { m_tid = tid; }

    // Takes the caller's reference; a payload held before is released.
    void AssignObject(ISerialize* object);
    // The payload as T, or null when there is none or it is of another class. Borrowed.
    template <typename T> T* GetObject() const { return dynamic_cast<T*>(m_object); }
    ISerialize* GetObject() const { return m_object; }
    // Hands the payload and the message's reference on it to the caller.
    ISerialize* DetachObject();

    // Takes the caller's reference; a context held before is released.
    void AssignSecurityContext(ISerialize* context);
    template <typename T> T* GetSecurityContext() const { return dynamic_cast<T*>(m_securityContext); }
    ISerialize* GetSecurityContext() const { return m_securityContext; }

    // A tag is the sender's own pointer: the framework gives it back with the answer
    // and never dereferences it. In an answer it is the pointer the receiving client
    // sent, or null when that client never sent it.
    void SetTag(cObject* tag) { m_tag = tag; }
    cObject* GetTag() const { return m_tag; }

    void SetErrorText(const std::string& text) { m_errorText = text; }
    const std::string& GetErrorText() const { return m_errorText; }
    bool IsSuccessMessage() const { return m_errorText.empty(); }

    // The channel the message arrived on (borrowed: keep it with AddRef), or null.
    cChannel* GetChannel() const { return m_channel; }
    void SetChannel(cChannel* channel);

    // "name tid=... error=... object=..." for traces; "SI" gives the name and tid only.
    std::string ToString(const std::string& format) const;

    // The bus form, without the channel: name, tid, tag, error text, then the payload
    // and the security context in the object factory's type-tagged form.
    bool Serialize(cSerializeBuffer& buffer) const;
    // False for a malformed form; the message is then left empty.
    bool Deserialize(cSerializeBuffer& buffer);

private:
    void Clear();

    std::string m_type;
    s_uuid m_tid;
    ISerialize* m_object = nullptr;
    ISerialize* m_securityContext = nullptr;
    cObject* m_tag = nullptr;
    std::string m_errorText;
    cChannel* m_channel = nullptr;
};

} // namespace fwk
