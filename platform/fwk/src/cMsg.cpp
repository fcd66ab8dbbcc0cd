/*
 * Carries a typed message with an optional payload, security context and channel, and moves it to
 * and from a byte buffer. The message holds one counted reference to each of these three, which
 * copying adds and Clear gives back. Serialize and Deserialize must keep the same field order,
 * with a flags byte telling which tagged objects follow.
 */
#include "fwk/cMsg.h"

#include "fwk/ISerialize.h"
#include "fwk/cChannel.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/s_string.h"

#include <cstdint>

namespace fwk {

namespace {
enum : std::uint8_t { kHasObject = 1, kHasContext = 2 };

void Share(ISerialize* object) {
    if (object != nullptr) {
        object->AddRef();
    }
}

// The pointer is emptied before Release, so code run by the release cannot reach the old object
// through it.
void Drop(ISerialize*& object) {
    ISerialize* held = object;
    object = nullptr;
    if (held != nullptr) {
        held->Release();
    }
}
} // namespace

cMsg::cMsg(const cMsg& other)
    : m_type(other.m_type), m_tid(other.m_tid), m_object(other.m_object),
      m_securityContext(other.m_securityContext), m_tag(other.m_tag), m_errorText(other.m_errorText) {
    Share(m_object);
    Share(m_securityContext);
    SetChannel(other.m_channel);
}

cMsg& cMsg::operator=(const cMsg& other) {
    if (this != &other) {
        // New references are taken before Clear gives up the old ones, so an object both messages
        // hold stays counted throughout. Self-assignment is skipped because Clear would wipe the
        // fields about to be copied.
        Share(other.m_object);
        Share(other.m_securityContext);
        Clear();
        m_type = other.m_type;
        m_tid = other.m_tid;
        m_object = other.m_object;
        m_securityContext = other.m_securityContext;
        m_tag = other.m_tag;
        m_errorText = other.m_errorText;
        SetChannel(other.m_channel);
    }
    return *this;
}

cMsg::~cMsg() { Clear(); }

void cMsg::Clear() {
    Drop(m_object);
    Drop(m_securityContext);
    SetChannel(nullptr);
    m_type.clear();
    m_tid = s_uuid();
    m_tag = nullptr;
    m_errorText.clear();
}

// Takes over the caller's reference without adding one, unlike SetChannel. Passing the object
// already held changes no count.
void cMsg::AssignObject(ISerialize* object) {
    if (object == m_object) {
        return;
    }
    Drop(m_object);
    m_object = object;
}

// The reference passes to the caller, who must release it; the message no longer will.
ISerialize* cMsg::DetachObject() {
    ISerialize* object = m_object;
    m_object = nullptr;
    return object;
}

void cMsg::AssignSecurityContext(ISerialize* context) {
    if (context == m_securityContext) {
        return;
    }
    Drop(m_securityContext);
    m_securityContext = context;
}

void cMsg::SetChannel(cChannel* channel) {
    if (channel == m_channel) {
        return;
    }
    if (channel != nullptr) {
        channel->AddRef();
    }
    cChannel* held = m_channel;
    m_channel = channel;
    if (held != nullptr) {
        held->Release();
    }
}

// The "SI" format stops after type and tid; other formats add the error text, if there is one, and
// the object.
std::string cMsg::ToString(const std::string& format) const {
    std::string text = m_type + " tid=" + (m_tid.IsValid() ? m_tid.ToString("") : "none");
    if (format == "SI") {
        return text;
    }
    if (!m_errorText.empty()) {
        text += " error=" + m_errorText;
    }
    text += " object=" + (m_object != nullptr ? m_object->ToString(format) : std::string("none"));
    return text;
}

bool cMsg::Serialize(cSerializeBuffer& buffer) const {
    // A message with both objects gets flags 3, one with only a context gets 2.
    const std::uint8_t flags =
        static_cast<std::uint8_t>((m_object != nullptr ? kHasObject : 0) | (m_securityContext != nullptr ? kHasContext : 0));
    s_string(m_type).Serialize(buffer);
    m_tid.Serialize(buffer);
    buffer.WriteInt(static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(m_tag)));
    s_string(m_errorText).Serialize(buffer);
    buffer.WriteInt(flags);
    // Payload comes before context, as Deserialize reads them. On failure the fields already
    // written stay in the buffer.
    if (m_object != nullptr && !cObjectFactory::Serialize(*m_object, buffer)) {
        return false;
    }
    return m_securityContext == nullptr || cObjectFactory::Serialize(*m_securityContext, buffer);
}

bool cMsg::Deserialize(cSerializeBuffer& buffer) {
    Clear();
    // Payload and context share what the frame's bytes may make.
    cReadBudget budget(buffer.Remaining());
    s_string type;
    s_string errorText;
    std::uint64_t tag = 0;
    std::uint8_t flags = 0;
    // Flag bits beyond the two known ones are refused, since nothing says what would follow them:
    // 4 fails, 3 passes. A failed read leaves the message cleared, not half filled.
    if (!type.Deserialize(buffer) || !m_tid.Deserialize(buffer) || !buffer.ReadInt(tag) ||
        !errorText.Deserialize(buffer) || !buffer.ReadInt(flags) || (flags & ~(kHasObject | kHasContext)) != 0) {
        Clear();
        return false;
    }
    m_type = type;
    m_errorText = errorText;
    m_tag = reinterpret_cast<cObject*>(static_cast<std::uintptr_t>(tag));
    // A payload of a type this process does not know arrives as no payload; only a
    // form cut short makes the message unreadable.
    if (((flags & kHasObject) != 0 && !cObjectFactory::ReadTagged(buffer, m_object)) ||
        ((flags & kHasContext) != 0 && !cObjectFactory::ReadTagged(buffer, m_securityContext))) {
        Clear();
        return false;
    }
    return true;
}

} // namespace fwk
