#pragma once

#include "fwk/cMap.h"
#include "fwk/s_uuid.h"

#include <functional>
#include <string>
#include <vector>

namespace fwk {
class ISerialize;
class cChannel;
class s_list_iserialize;
class s_map_string_string;
} // namespace fwk
namespace secureIO {
class ccSecurityContext;
}

namespace kmb {

class cKmbProcessor;
class cKmbObject;

// The result of the tree dispatch, of ProcessInternal and of every method handler.
enum ResourceProcessed {
    // Answered, or to be answered by this node when its host transaction ends.
    Processed = 1,
    // Not handled here, nothing sent: the search goes on.
    NotProcessed = 2,
    // Handled, like Processed.
    ProcessedToo = 3,
};

// A method of a node (`?method=<name>` on the node's path), called on the node that
// registered it; empty when the method does not offer a verb.
using KmbMethodHandler = std::function<ResourceProcessed(
    cKmbObject& node, const fwk::s_uuid& tid, fwk::cChannel* channel,
    secureIO::ccSecurityContext* context, unsigned int fragmentation,
    fwk::s_map_string_string* query, fwk::s_list_iserialize* objects)>;

// The handler of a member function of the node class T. The node is turned into a T
// by a downcast before the call, so the member runs on the object it belongs to.
template <typename T>
KmbMethodHandler KmbHandler(ResourceProcessed (T::*member)(const fwk::s_uuid&, fwk::cChannel*,
                                                           secureIO::ccSecurityContext*,
                                                           unsigned int, fwk::s_map_string_string*,
                                                           fwk::s_list_iserialize*)) {
    return [member](cKmbObject& node, const fwk::s_uuid& tid, fwk::cChannel* channel,
                    secureIO::ccSecurityContext* context, unsigned int fragmentation,
                    fwk::s_map_string_string* query, fwk::s_list_iserialize* objects) {
        return (static_cast<T&>(node).*member)(tid, channel, context, fragmentation, query,
                                               objects);
    };
}

// One entry of a node's method table: a description and a handler per verb (null:
// the method does not offer that verb).
class cKmbObjectMethod {
public:
    cKmbObjectMethod() = default;
    cKmbObjectMethod(const std::string& description, KmbMethodHandler get, KmbMethodHandler post,
                     KmbMethodHandler del)
        : m_description(description), m_get(get), m_post(post), m_delete(del) {}

    const std::string& GetDescription() const { return m_description; }
    // The handler for exactly "GET", "POST" or "DELETE"; empty for anything else.
    KmbMethodHandler GetHandler(const std::string& verb) const;

private:
    std::string m_description;
    KmbMethodHandler m_get;
    KmbMethodHandler m_post;
    KmbMethodHandler m_delete;
};

// The second base of every resource node, after fwk::ISerialize (which carries the
// reference count of the whole node). A node owns one path segment, its object id;
// it answers requests that end at it itself (ProcessInternal) or through a named
// method, and passes deeper paths to its static children, then to children that
// exist only for the request (GetDynamicChilds: stored profiles, a posted profile).
// A path ending in "/" asks for its listing. Every answer leaves through the
// processor's SendProcessResponse, exactly once per request.
class cKmbObject {
public:
    cKmbObject() = default;
    cKmbObject(const std::string& type, const std::string& id, const std::string& description);
    cKmbObject(const cKmbObject&) = delete;
    cKmbObject& operator=(const cKmbObject&) = delete;

    // Handles a request addressed to the node without a method: answers and returns
    // Processed, or returns NotProcessed without answering.
    virtual ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                              secureIO::ccSecurityContext* context,
                                              unsigned int fragmentation, const std::string& verb,
                                              fwk::s_map_string_string* query,
                                              fwk::s_list_iserialize* objects) = 0;
    // Puts into `children`, keyed by id, the nodes below this one that exist only
    // for this request and may own `segments[index]` (an empty segment asks for all
    // of them). Each child is handed over with one reference, which the dispatch
    // releases when its step returns. False with a reason when they cannot be made;
    // never answers itself.
    virtual bool GetDynamicChilds(const std::string& verb, std::vector<std::string>& segments,
                                  int index, fwk::s_map_string_string* query,
                                  const std::string& method, fwk::s_list_iserialize* objects,
                                  fwk::cMap<std::string, cKmbObject*>& children,
                                  std::string& error) = 0;
    // Binds the node to its processor; a node with methods registers them here after
    // the base returned true.
    virtual bool InitWithKmbProcessor(cKmbProcessor* processor);
    // Releases every static child.
    virtual ~cKmbObject();
    // Checks the content before it is stored.
    virtual bool Validate(std::string& error) = 0;

    // Dispatches one request from segment `index` on.
    ResourceProcessed ProcessResource(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, const std::string& verb,
                                      std::vector<std::string>& segments, int index,
                                      fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects);
    // Takes over the caller's reference; an earlier child of that id is released.
    bool AddChild(cKmbObject* child);
    bool AddMethod(const std::string& name, const std::string& description, KmbMethodHandler get,
                   KmbMethodHandler post, KmbMethodHandler del);

    std::string GetObjectType() const { return m_objectType; }
    std::string GetObjectId() const { return m_objectId; }
    std::string GetDescription() const { return m_description; }
    void SetObjectType(const std::string& type) { m_objectType = type; }
    void SetObjectId(const std::string& id) { m_objectId = id; }
    void SetDescription(const std::string& description) { m_description = description; }
    cKmbProcessor* GetKmbProcessor() const { return m_processor; }

    // The object store: one row per object id in `table`, a code constant of the
    // calling class. Ids and values are always bound. A row whose digest does not
    // match its content is never turned into an object.
    bool SqlStoreObject(const std::string& table, fwk::ISerialize* object, unsigned int version,
                        fwk::cMap<std::string, std::string>* extraColumns, std::string& error);
    // Puts one object per readable row at the front of `objects` (all rows for an
    // empty id).
    bool SqlQueryObjects(const std::string& table, const std::string& objectId,
                         fwk::s_list_iserialize* objects, std::string& error);
    bool SqlRemoveObject(const std::string& table, std::string& error);

    // The reference count lives in the node's payload part.
    static void AddRefNode(cKmbObject* node);
    static void ReleaseNode(cKmbObject* node);

protected:
    // Answers through the processor; `objects` is taken over.
    bool Answer(const fwk::s_uuid& tid, fwk::cChannel* channel, bool success,
                const std::string& reason, fwk::s_list_iserialize* objects);

private:
    ResourceProcessed ProcessAddressed(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                       secureIO::ccSecurityContext* context,
                                       unsigned int fragmentation, const std::string& verb,
                                       fwk::s_map_string_string* query,
                                       fwk::s_list_iserialize* objects);
    void AnswerListing(const fwk::s_uuid& tid, fwk::cChannel* channel, const std::string& verb,
                       std::vector<std::string>& segments, int index,
                       fwk::s_map_string_string* query, const std::string& method,
                       fwk::s_list_iserialize* objects);

    cKmbProcessor* m_processor = nullptr;
    std::string m_objectType;
    std::string m_objectId;
    std::string m_description;
    fwk::cMap<std::string, cKmbObjectMethod> m_methods;
    fwk::cMap<std::string, cKmbObject*> m_staticChildren;
};

} // namespace kmb
