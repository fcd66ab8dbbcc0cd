#pragma once

#include "fwk/s_uuid.h"

#include <string>

namespace fwk {

class cScmAdmin;
class s_list_ccScmProcess;
class s_snoop;
class s_map_string_string;

// What the owner of an administration client hears. The objects passed are
// borrowed for the call.
class IScmAdminProtocol {
public:
    virtual void OnConnect(cScmAdmin* admin) = 0;
    virtual void OnClose(cScmAdmin* admin) = 0;
    virtual void OnError(cScmAdmin* admin, const std::string& text) = 0;
    virtual void OnListProcesses(cScmAdmin* admin, s_list_ccScmProcess* processes) = 0;
    virtual void OnSnoop(cScmAdmin* admin, s_snoop* message) = 0;
    // `values` is null when the answer carried no map.
    virtual void OnReadSystemInfo(cScmAdmin* admin, const s_uuid& tid, bool success, const std::string& text,
                                  s_map_string_string* values) = 0;

protected:
    ~IScmAdminProtocol() = default;
};

} // namespace fwk
