#pragma once

// The templates of the processor's internal requests.

#include "fwk/s_list_iserialize.h"

namespace kmb {

template <typename Judge>
void cKmbProcessor::Internal(const std::string& verb, const std::string& path,
                             fwk::s_map_string_string* query, fwk::s_list_iserialize* objects,
                             Judge judge) {
    auto* request = new ccProcessRequest(verb, path, query, objects, 0);
    fwk::s_uuid tid = fwk::s_uuid::Create();
    AddInternalProcess(tid);
    const ResourceProcessed result = ProcessResource(tid, nullptr, nullptr, request);
    judge(result == Processed || result == ProcessedToo, GetInternalResponse(tid));
    RemoveInternalProcess(tid);
    request->Release();
}

template <typename T> T* cKmbProcessor::GetKmbObject(const std::string& path, std::string& error) {
    error.clear();
    T* found = nullptr;
    Internal("GET", path, nullptr, nullptr, [&](bool taken, ccProcessResponse* response) {
        if (!taken) {
            error = response != nullptr ? response->GetReason() : "no response";
        } else if (response == nullptr) {
            error = "missing response";
        } else if (!response->HasSuccess()) {
            error = response->GetReason();
        } else if (response->GetResponseObjects() == nullptr ||
                   response->GetResponseObjects()->empty()) {
            error = "not exists";
        } else if ((found = dynamic_cast<T*>(response->GetResponseObjects()->front())) == nullptr) {
            error = "type error";
        } else {
            found->AddRef();
        }
    });
    return found;
}

template <typename T>
bool cKmbProcessor::PutKmbObject(T* object, const std::string& path, std::string& error) {
    error.clear();
    auto* objects = new fwk::s_list_iserialize;
    objects->push_back(object);
    Internal("POST", path, nullptr, objects, [&](bool taken, ccProcessResponse* response) {
        if (!taken) {
            error = response != nullptr ? response->GetReason() : "no response";
        } else if (response == nullptr) {
            error = "missing response";
        } else if (!response->HasSuccess()) {
            // A refusal without a reason must not read as success.
            error = response->GetReason().empty() ? "request failed" : response->GetReason();
        }
    });
    return error.empty();
}

} // namespace kmb
