#pragma once

#include "kmb/cKmbResourceNode.h"

#include <string>

namespace kmb {

// A stored profile: one row of its table, keyed by its object id. A GET answers the
// profile itself; a POST (the posted profile, handed over by its folder) passes the
// host's gate, is stored and then announced to the host; a DELETE removes the row
// and tells the host, unless the profile may not be removed.
class cKmbProfile : public cKmbResourceNode {
public:
    // `table` is a code constant; `word` names the profile in its traces
    // ("relayProfile[<id>] stored").
    cKmbProfile(const std::string& type, const std::string& id, const std::string& description,
                const char* table, const char* word);

    ResourceProcessed ProcessInternal(const fwk::s_uuid& tid, fwk::cChannel* channel,
                                      secureIO::ccSecurityContext* context,
                                      unsigned int fragmentation, const std::string& verb,
                                      fwk::s_map_string_string* query,
                                      fwk::s_list_iserialize* objects) override;

    // Insert or update of the profile's row (version 1, no extra columns).
    bool SqlStore(std::string& error);
    // Deletes the profile's row; a missing row is no error.
    bool SqlRemove(std::string& error);

protected:
    // The host's validation before a store; false refuses it with `error`, or with
    // "<word> refused by the host" when the gate gives no reason.
    virtual bool HostValidate(std::string& error);
    // The host notice after a store, and after a removal.
    virtual void HostStored() {}
    virtual void HostRemoved() {}
    // Empty when a DELETE may remove the profile; otherwise the failure it answers.
    virtual std::string RemoveRefusal() const { return ""; }

    // Stores the profile and answers; on success the host is told (while change
    // notices are enabled). Traces "710".
    void Store(const fwk::s_uuid& tid, fwk::cChannel* channel);
    // The failure of a store, traced "710" at level 1 and answered with `error`.
    void StoreFailed(const fwk::s_uuid& tid, fwk::cChannel* channel, const std::string& error);
    // Removes the row and answers; on success the host is told. Traces "711"-"713".
    void Remove(const fwk::s_uuid& tid, fwk::cChannel* channel);
    // Whether host notices are sent (the processor's change-notice flag).
    bool NoticesEnabled() const;

    const char* Table() const { return m_table; }
    const char* Word() const { return m_word; }

private:
    const char* m_table;
    const char* m_word;
};

} // namespace kmb
