/*
 * Looks up header fields, ties the query map's life to its request and renders one-line summaries
 * that leave out the header values and the body.
 */
#include "wirekit/cHttpBase.h"

#include <strings.h>

// With duplicate fields the first one added wins; when none matches, value keeps what the caller
// put in it.
bool cHttpBase::GetHeader(const std::string& name, std::string& value) const {
    for (const auto& header : m_headers) {
        if (strcasecmp(header.first.c_str(), name.c_str()) == 0) {
            value = header.second;
            return true;
        }
    }
    return false;
}

cHttpRequest::cHttpRequest(std::string method, std::string resource, std::string version)
    : m_method(std::move(method)), m_resource(std::move(resource)), m_version(std::move(version)),
      m_query(new fwk::s_map_string_string) {}

// Drops only the request's own reference, so a holder that took one keeps the map.
cHttpRequest::~cHttpRequest() { m_query->Release(); }

std::string cHttpRequest::ToString(const std::string&) const {
    std::string query;
    for (const auto& entry : *m_query) {
        // The text goes to traces: no query value, which may be a secret, shows.
        query += (query.empty() ? "?" : "&") + entry.first.str() + "=*****";
    }
    return m_method + " " + GetRessource() + query + " " + m_version + " headers=" +
           std::to_string(GetHeaders().size()) + " content-length=" + std::to_string(GetContent().size());
}

std::string cHttpResponse::ToString(const std::string&) const {
    return m_code + " " + m_codeText + " headers=" + std::to_string(GetHeaders().size()) +
           " content-length=" + std::to_string(GetContent().size());
}
