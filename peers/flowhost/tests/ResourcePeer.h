/*
 * Receives the answers to a resource client's requests and files them by transaction id, so that a
 * test can send several requests and look up each result later. The object is both the service its
 * client runs in and the protocol the client reports to. Connection and error callbacks are
 * ignored, so a test has to poll the client's state or the answers map.
 */
#pragma once

// A resource client's owner for the host's process tests: keeps every answer, with
// its objects, by transaction id.

#include "fwk/cService.h"
#include "fwk/s_list_iserialize.h"
#include "kmb/IKmbClientProtocol.h"
#include "kmb/cKmbClient.h"

#include <map>
#include <memory>
#include <string>

namespace flowhosttest {

class ResourcePeer : public fwk::cService, public kmb::IKmbClientProtocol {
public:
    ResourcePeer() : client(this) { client.SetProtocol(this); }
    void OnKmbClientConnected(kmb::cKmbClient*) override {}
    void OnKmbClientClosed(kmb::cKmbClient*) override {}
    void OnKmbClientError(kmb::cKmbClient*, const std::string&) override {}
    void OnCommunicationError(kmb::cKmbClient*, const fwk::s_uuid&, const std::string&) override {}
    void OnProcessResourceResponse(kmb::cKmbClient*, const fwk::s_uuid& tid, bool success, bool,
                                   const std::string& reason,
                                   fwk::s_list_iserialize* objects) override {
        // Creates the entry on the first answer, so the presence of an id in the map shows that
        // its request was answered, whether with success or not.
        Answer& answer = answers[tid];
        answer.success = success;
        answer.reason = reason;
        if (objects != nullptr) {
            // Takes a reference of its own so that the list outlives this callback. The deleter
            // gives it back with the last copy of the answer.
            objects->AddRef();
            answer.objects.reset(objects, [](fwk::s_list_iserialize* held) { held->Release(); });
        }
    }
    void OnProcessRemoteRecource(kmb::cKmbClient*, const fwk::s_uuid&, const std::string&,
                                 const std::string&, const std::string&,
                                 fwk::s_list_iserialize*) override {}

    struct Answer {
        bool success = false;
        std::string reason;
        std::shared_ptr<fwk::s_list_iserialize> objects;
        // Gives 0 both for an answer without a list and for one with an empty list.
        std::size_t Count() const { return objects != nullptr ? objects->size() : 0; }
    };
    // Declared before client and so destroyed after it: the map is there for as long as the client
    // could still report an answer.
    std::map<fwk::s_uuid, Answer> answers;
    kmb::cKmbClient client;
};

} // namespace flowhosttest
