#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_uuid.h"

#include <string>

// A remote request that waits for its session's connection to come up.
class cQueuedKmbRequest : public fwk::IGarbageCollectable {
public:
    // Takes a reference of its own on `objects` (may be null).
    cQueuedKmbRequest(const fwk::s_uuid& tid, const std::string& method,
                      const std::string& resource, fwk::s_list_iserialize* objects)
        : m_tid(tid), m_method(method), m_resource(resource), m_objects(objects) {
        if (m_objects != nullptr) {
            m_objects->AddRef();
        }
    }
    ~cQueuedKmbRequest() override {
        if (m_objects != nullptr) {
            m_objects->Release();
        }
    }
    cQueuedKmbRequest(const cQueuedKmbRequest&) = delete;
    cQueuedKmbRequest& operator=(const cQueuedKmbRequest&) = delete;

    const fwk::s_uuid& GetTid() const { return m_tid; }
    const std::string& GetMethod() const { return m_method; }
    const std::string& GetResource() const { return m_resource; }
    fwk::s_list_iserialize* GetObjects() const { return m_objects; }

private:
    fwk::s_uuid m_tid;
    std::string m_method;
    std::string m_resource;
    fwk::s_list_iserialize* m_objects;
};
