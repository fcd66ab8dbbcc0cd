#pragma once

#include "fwk/IGarbageCollectable.h"
#include "fwk/s_map_string_string.h"

#include <string>
#include <utility>
#include <vector>

// One HTTP/1.1 message as the HTTP tier hands it out: header fields, the body and
// the tier's own id of the exchange. Reference counted.
class cHttpBase : public fwk::IGarbageCollectable {
public:
    // False when the header is absent; names compare without regard to case.
    bool GetHeader(const std::string& name, std::string& value) const;
    void AddHeader(const std::string& name, const std::string& value) { m_headers.emplace_back(name, value); }
    const std::vector<std::pair<std::string, std::string>>& GetHeaders() const { return m_headers; }

    // The tier's id of the exchange: of a peer's request, the id its answer is sent
    // under; of a peer's response, the id of the request it answers.
    void GetRequestId(std::string& id) const { id = m_requestId; }
    void SetRequestId(const std::string& id) { m_requestId = id; }

    const std::string& GetContent() const { return m_content; }
    void SetContent(std::string content) { m_content = std::move(content); }

    // The first line, the header count and the body length, for traces.
    virtual std::string ToString(const std::string& format) const = 0;

protected:
    cHttpBase() = default;

private:
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_requestId;
    std::string m_content;
};

// A request: method, resource (the path without the query) and the decoded query
// parameters.
class cHttpRequest : public cHttpBase {
public:
    cHttpRequest(std::string method, std::string resource, std::string version);
    ~cHttpRequest() override;

    const std::string& GetMethod() const { return m_method; }
    const std::string& GetRessource() const { return m_resource; }
    const std::string& GetVersion() const { return m_version; }
    // The query parameters (never null); a holder beyond the request takes a reference.
    fwk::s_map_string_string* GetQueryParams() const { return m_query; }
    std::string ToString(const std::string& format) const override;

private:
    std::string m_method;
    std::string m_resource;
    std::string m_version;
    fwk::s_map_string_string* m_query;
};

// A response: the status as text ("200") and the reason phrase.
class cHttpResponse : public cHttpBase {
public:
    cHttpResponse(std::string code, std::string codeText) : m_code(std::move(code)), m_codeText(std::move(codeText)) {}

    const std::string& GetCode() const { return m_code; }
    const std::string& GetCodeText() const { return m_codeText; }
    std::string ToString(const std::string& format) const override;

private:
    std::string m_code;
    std::string m_codeText;
};
