/*
 * Routes a request down a tree of resource nodes, one path segment per level, until some node
 * takes it. A node compares its id with the segment at its index, serves the request itself when
 * that segment is the last one, and otherwise asks its static children and then the dynamic
 * children fetched for this request. Handlers registered by name and verb serve requests that
 * carry a method. Responses leave through the processor set by InitWithKmbProcessor, so a node has
 * to be bound before it can answer. The result tells the caller whether the request was taken or
 * another node should be asked.
 */
#include "kmb/cKmbObject.h"

#include "fwk/ISerialize.h"
#include "fwk/cHelper.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "kmb/cKmbHostTransaction.h"
#include "kmb/cKmbProcessor.h"
#include "kmb/ccKmbReflectionEntry.h"

namespace kmb {

namespace {
const char* const kNotFound = "object not found";

// Either value ends the walk through the siblings; NotProcessed lets the next one be asked.
bool Taken(ResourceProcessed result) {
    return result == Processed || result == ProcessedToo;
}

// The dynamic children of one dispatch step, each held by one reference until the
// step returns, whichever way it returns.
class DynamicChildren {
public:
    DynamicChildren() = default;
    // A copy would release the same references a second time.
    DynamicChildren(const DynamicChildren&) = delete;
    DynamicChildren& operator=(const DynamicChildren&) = delete;
    ~DynamicChildren() {
        for (auto& entry : m_children) {
            cKmbObject::ReleaseNode(entry.second);
        }
    }
    // GetDynamicChilds fills this map directly, so whatever it entered before reporting a failure
    // is released too.
    fwk::cMap<std::string, cKmbObject*>& Map() { return m_children; }

private:
    fwk::cMap<std::string, cKmbObject*> m_children;
};

// A null query gives an empty text. ProcessAddressed does its own lookup instead, because there
// the presence of the key decides, even if its value is empty.
std::string MethodOf(const fwk::s_map_string_string* query) {
    fwk::s_string method;
    if (query != nullptr) {
        query->TryGetValue(fwk::s_string("method"), method);
    }
    return method.str();
}
} // namespace

// Verbs are compared case-sensitively. An unknown verb and a verb registered without a handler
// both give an empty handler, which ProcessAddressed turns into a "not supported" answer.
KmbMethodHandler cKmbObjectMethod::GetHandler(const std::string& verb) const {
    if (verb == "GET") {
        return m_get;
    }
    if (verb == "POST") {
        return m_post;
    }
    if (verb == "DELETE") {
        return m_delete;
    }
    return {};
}

cKmbObject::cKmbObject(const std::string& type, const std::string& id,
                       const std::string& description)
    : m_objectType(type), m_objectId(id), m_description(description) {}

// Gives back the reference that AddChild took over for each static child, so releasing a root lets
// go of the tree below it.
cKmbObject::~cKmbObject() {
    for (auto& entry : m_staticChildren) {
        ReleaseNode(entry.second);
    }
    m_staticChildren.Clear();
    m_methods.Clear();
}

// The count belongs to IGarbageCollectable, which a node need not implement. The cast looks for it
// at run time, so a null pointer or an uncounted node passes through without effect.
void cKmbObject::AddRefNode(cKmbObject* node) {
    if (auto* payload = dynamic_cast<fwk::IGarbageCollectable*>(node)) {
        payload->AddRef();
    }
}

void cKmbObject::ReleaseNode(cKmbObject* node) {
    if (auto* payload = dynamic_cast<fwk::IGarbageCollectable*>(node)) {
        payload->Release();
    }
}

// Keeps a plain pointer, so the processor has to outlive the node's use of it.
bool cKmbObject::InitWithKmbProcessor(cKmbProcessor* processor) {
    m_processor = processor;
    return processor != nullptr;
}

// Takes over the caller's reference; none is added here. The child must not be null, and a
// different child already stored under the same id is released and replaced.
bool cKmbObject::AddChild(cKmbObject* child) {
    cKmbObject* earlier = nullptr;
    const std::string id = child->GetObjectId();
    // Adding the same node again must not release it, because the map goes on pointing to it.
    if (m_staticChildren.TryGetValue(id, earlier) && earlier != child) {
        ReleaseNode(earlier);
    }
    m_staticChildren.SetAt(id, child);
    return true;
}

bool cKmbObject::AddMethod(const std::string& name, const std::string& description,
                           KmbMethodHandler get, KmbMethodHandler post, KmbMethodHandler del) {
    m_methods.SetAt(name, cKmbObjectMethod(description, get, post, del));
    return true;
}

// Takes over `objects` whatever the outcome, so callers must not touch the list afterwards. The
// response is marked as having no more data to follow.
bool cKmbObject::Answer(const fwk::s_uuid& tid, fwk::cChannel* channel, bool success,
                        const std::string& reason, fwk::s_list_iserialize* objects) {
    if (m_processor == nullptr) {
        // An unbound node cannot answer; it still owns what it was to send.
        if (objects != nullptr) {
            objects->Release();
        }
        FWK_TRACE("KMBOBJECT", "015", 1, "objectId=" + m_objectId + ": no processor to answer", "");
        return false;
    }
    return m_processor->SendProcessResponse(tid, channel, success, reason, objects, false);
}

// Example: for a GET with the segments a, b and an empty third one, node a at index 0 passes index
// 1 to its child b, which finds segments[2] empty and answers with its listing. For a and b alone,
// b is the last segment and goes to ProcessAddressed.
ResourceProcessed cKmbObject::ProcessResource(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                              secureIO::ccSecurityContext* context,
                                              unsigned int fragmentation, const std::string& verb,
                                              std::vector<std::string>& segments, int index,
                                              fwk::s_map_string_string* query,
                                              fwk::s_list_iserialize* objects) {
    const auto count = static_cast<int>(segments.size());
    // The trace below uses the segment before the range checks, so an index outside the vector has
    // to be caught here.
    const std::string segment = index >= 0 && index < count ? segments[index] : "";
    FWK_TRACE("KMBOBJECT", "010", 0,
              "objectId=" + m_objectId + ": resource[" + segment + "] process", "");
    if (index >= count) {
        return ProcessInternal(tid, channel, context, fragmentation, verb, query, objects);
    }
    // No answer is sent on a mismatch, because a sibling may still take the request.
    if (index < 0 || segment != m_objectId) {
        return NotProcessed;
    }
    if (index == count - 1) {
        return ProcessAddressed(tid, channel, context, fragmentation, verb, query, objects);
    }
    // From here on the request counts as taken: each path below either answers it or returns the
    // result of a child that took it. A parent therefore does not go on to its other children.
    const std::string method = MethodOf(query);
    if (segments[index + 1].empty() && verb == "GET") {
        AnswerListing(tid, channel, verb, segments, index, query, method, objects);
        return Processed;
    }
    // Static children come first, which saves fetching the dynamic ones when a static child takes
    // the request and gives it precedence when both have the same id.
    for (auto& entry : m_staticChildren) {
        const ResourceProcessed result = entry.second->ProcessResource(
            tid, channel, context, fragmentation, verb, segments, index + 1, query, objects);
        if (Taken(result)) {
            return result;
        }
    }
    DynamicChildren children;
    std::string error;
    if (!GetDynamicChilds(verb, segments, index + 1, query, method, objects, children.Map(),
                          error)) {
        Answer(tid, channel, false, error, nullptr);
        return Processed;
    }
    if (children.Map().empty()) {
        FWK_TRACE("KMBOBJECT", "014", 0, "resource[" + segment + "] no dynamic childs", "");
        Answer(tid, channel, false, error.empty() ? kNotFound : error, nullptr);
        return Processed;
    }
    for (auto& entry : children.Map()) {
        const ResourceProcessed result = entry.second->ProcessResource(
            tid, channel, context, fragmentation, verb, segments, index + 1, query, objects);
        if (Taken(result)) {
            return result;
        }
    }
    Answer(tid, channel, false, kNotFound, nullptr);
    return Processed;
}

ResourceProcessed cKmbObject::ProcessAddressed(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                               secureIO::ccSecurityContext* context,
                                               unsigned int fragmentation, const std::string& verb,
                                               fwk::s_map_string_string* query,
                                               fwk::s_list_iserialize* objects) {
    fwk::s_string method;
    if (query == nullptr || !query->TryGetValue(fwk::s_string("method"), method)) {
        return ProcessInternal(tid, channel, context, fragmentation, verb, query, objects);
    }
    cKmbObjectMethod entry;
    // An unknown method is left unanswered here; the "object not found" comes from further up,
    // while a known method with the wrong verb is refused on the spot.
    if (!m_methods.TryGetValue(method.str(), entry)) {
        return NotProcessed;
    }
    const KmbMethodHandler handler = entry.GetHandler(verb);
    if (!handler) {
        Answer(tid, channel, false, "verb " + verb + " not supported in method " + method.str(),
               nullptr);
        return Processed;
    }
    // Removed before the request is queued or run, so the handler sees only its own parameters in
    // either case.
    query->RemoveAt(fwk::s_string("method"));
    // A node waiting for its host serves its methods in arrival order.
    auto* transaction = dynamic_cast<cKmbHostTransaction*>(this);
    if (transaction != nullptr && transaction->IsBusy()) {
        return transaction->Wait(handler, tid, channel, context, fragmentation, query, objects);
    }
    return handler(*this, tid, channel, context, fragmentation, query, objects);
}

void cKmbObject::AnswerListing(const fwk::s_uuid& tid, fwk::cChannel* channel,
                               const std::string& /*verb*/, std::vector<std::string>& segments,
                               int index, fwk::s_map_string_string* query,
                               const std::string& method, fwk::s_list_iserialize* objects) {
    auto* listing = new fwk::s_list_iserialize;
    for (auto& entry : m_methods) {
        listing->push_back(
            new ccKmbReflectionEntry("method", entry.first, entry.second.GetDescription()));
    }
    for (auto& entry : m_staticChildren) {
        listing->push_back(new ccKmbReflectionEntry(entry.second->GetObjectType(),
                                                    entry.second->GetObjectId(),
                                                    entry.second->GetDescription()));
    }
    DynamicChildren children;
    std::string reason;
    const std::string segment = segments[index];
    if (GetDynamicChilds("GET", segments, index + 1, query, method, objects, children.Map(),
                         reason)) {
        // Success is derived from an empty reason at the end, so a text left behind by a
        // successful call must not count as a failure.
        reason.clear();
        if (children.Map().empty()) {
            FWK_TRACE("KMBOBJECT", "011", 0,
                      "resource[" + segment + "] no dynamic childs for reflection", "");
        }
        for (auto& entry : children.Map()) {
            listing->push_back(new ccKmbReflectionEntry(entry.second->GetObjectType(),
                                                        entry.second->GetObjectId(),
                                                        entry.second->GetDescription()));
        }
    } else {
        FWK_TRACE("KMBOBJECT", "012", 0,
                  "resource[" + segment + "] get dynamic childs error=" + reason, "");
    }
    // A listing without entries is reported as a failure, and this text replaces one given by
    // GetDynamicChilds. Otherwise the entries collected so far are sent even if the dynamic
    // children failed.
    if (listing->empty()) {
        reason = kNotFound;
    }
    Answer(tid, channel, reason.empty(), reason, listing);
}

} // namespace kmb
