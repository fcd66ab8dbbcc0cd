/*
 * Carries one HTTP exchange between a peer and the owner, in either direction. For an incoming
 * request, OnHttpRequest checks it and reads the body, ProcessRequest hands it to the owner, and
 * OnCoreResponse gathers fragments until Finish or Refuse answers through End. For an outgoing
 * one, SendHttpRequest starts the exchange, and OnHttpResponse or the timeout reports the result.
 * One timer serves both directions, and the job drops its own reference when it ends, so callers
 * must not count on it afterwards.
 */
#include "kmb/cKmbJob.h"

#include "fwk/cMap.h"
#include "fwk/cMsg.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_map_string_string.h"
#include "kmb/IKmbJobProtocol.h"
#include "kmb/cKmbHostTransaction.h"
#include "kmb/ccProcessRequest.h"
#include "kmb/kmb.h"
#include "syskit/sysk.h"
#include "treekit/xml.h"
#include "wirekit/cHttpBase.h"

#include <map>
#include <memory>

namespace {
const char* const kNamespace = "urn:schema-smgw:kmb-2-0";
const char* const kRequestTimeout = "KMBOBJECT::PROCESS-HTTP-REQUEST-TIMEOUT";
const char* const kSendTimeout = "KMBOBJECT::SEND-HTTP-REQUEST-TIMEOUT";

// Job id text to job; holds no references.
fwk::cMap<std::string, cKmbJob*>& ActiveJobs() {
    // Created on first use, so it does not depend on the order in which static objects are
    // initialised.
    static fwk::cMap<std::string, cKmbJob*> gActiveKmbJobs;
    return gActiveKmbJobs;
}

// The length of the well-formed UTF-8 sequence at `at`; 0 when none begins there.
std::size_t Utf8Length(const std::string& text, std::size_t at) {
    // Reading past the end gives 0, which is no continuation byte, so a sequence cut off by the
    // end of the text is refused without a separate length test.
    const auto byte = [&](std::size_t index) {
        return index < text.size() ? static_cast<unsigned char>(text[index]) : 0u;
    };
    const unsigned lead = byte(at);
    if (lead < 0x80) {
        return 1;
    }
    // The second byte's range excludes overlong forms, surrogates and code points
    // past U+10FFFF.
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // E0 80 80 would be an overlong form and fails because 80 is below A0; ED A0 80 would be a
        // surrogate and fails because A0 is above 9F.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned next = byte(at + i);
        if (next < (i == 1 ? low : 0x80u) || next > (i == 1 ? high : 0xBFu)) {
            return 0;
        }
    }
    return length;
}

// A reason as character data of a UTF-8 document: the markup characters as entities,
// and a byte that begins no UTF-8 sequence taken as ISO-8859-1 (the encoding the
// box's German texts are held in), so the document is always what it declares.
std::string EscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            // The byte is at least 80 here, as smaller ones have length 1. FC becomes C3 BC:
            // shifted right by 6 it is 3, giving C3, and its low six bits, 3C, give BC.
            const auto latin1 = static_cast<unsigned char>(c);
            out += static_cast<char>(0xC0 | (latin1 >> 6));
            out += static_cast<char>(0x80 | (latin1 & 0x3F));
            ++at;
            continue;
        }
        // Quotes need no entity, since the text becomes element content and not an attribute
        // value. Longer sequences match none of these cases and are copied whole.
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default:
            out.append(text, at, length);
        }
        at += length;
    }
    return out;
}

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using DocPtr = std::unique_ptr<xmlDoc, DocFree>;
} // namespace

cKmbJob::cKmbJob(fwk::cService* service, const fwk::s_uuid& id, IKmbJobProtocol* protocol,
                 const std::string& envelopeIn, const std::string& envelopeOut)
    : fwk::cMessageSink(service, ""),
      m_protocol(protocol),
      m_id(id.IsValid() ? id : fwk::s_uuid::Create()),
      m_timer(service, false, this),
      m_envelopeIn(envelopeIn),
      m_envelopeOut(envelopeOut) {
    ActiveJobs().SetAt(m_id.ToString(""), this);
    service->RegisterMessageSink(this);
}

cKmbJob::~cKmbJob() {
    m_timer.Stop();
    GetService()->UnRegisterMessageSink(this);
    cKmbJob* registered = nullptr;
    // The entry is removed only while it points to this job, so that another job entered under the
    // same id stays findable.
    if (ActiveJobs().TryGetValue(m_id.ToString(""), registered) && registered == this) {
        ActiveJobs().erase(m_id.ToString(""));
    }
    if (m_httpRequest != nullptr) {
        m_httpRequest->Release();
    }
    if (m_httpResponse != nullptr) {
        m_httpResponse->Release();
    }
    // Still here only when the job never ran (a queued job discarded).
    if (m_requestObjects != nullptr) {
        m_requestObjects->Release();
    }
}

// The returned pointer is borrowed. A reference count of 0 marks a job that is being destroyed but
// is still in the map, which must not be handed out.
cKmbJob* cKmbJob::GetKmbJobById(const std::string& id) {
    cKmbJob* job = nullptr;
    if (!ActiveJobs().TryGetValue(id, job) || job->GetRefCount() == 0) {
        return nullptr;
    }
    return job;
}

void cKmbJob::InitMessageMap() {
    AddEntry(kRequestTimeout, &cKmbJob::OnProcessHttpRequestTimeout, nullptr);
    AddEntry(kSendTimeout, &cKmbJob::OnSendHttpRequestTimeout, nullptr);
}

bool cKmbJob::ProcessMsg(fwk::cMsg& msg) {
    return ProcessMessageHandlers(msg);
}

// Describes a request without exposing its data: values of keys that IsHarmlessKey does not accept
// are masked, and of the body just the size is given. A GET of /a with pin=1 and scope=x reads
// "GET /a?pin=*****&scope=x content-length=0".
std::string cKmbJob::RequestText(const cHttpRequest* request) {
    if (request == nullptr) {
        return "none";
    }
    std::string query;
    for (const auto& entry : *request->GetQueryParams()) {
        const std::string& key = entry.first.str();
        query += (query.empty() ? "?" : "&") + key + "=" +
                 (kmb::ccProcessRequest::IsHarmlessKey(key) ? entry.second.str() : "*****");
    }
    return request->GetMethod() + " " + request->GetRessource() + query +
           " content-length=" + std::to_string(request->GetContent().size());
}

// False means that the job has already answered the peer and dropped its own reference, so the
// caller must not go on to ProcessRequest.
bool cKmbJob::OnHttpRequest(cHttpRequest* request) {
    m_finished = false;
    if (m_httpRequest != nullptr) {
        m_httpRequest->Release();
    }
    m_httpRequest = request;
    m_httpRequest->AddRef();

    std::string deviceId;
    if (!request->GetHeader("Device-ID", deviceId) || deviceId != sysk::GetDeviceId()) {
        Refuse("Missing/Invalid HTTP-Header 'Device-ID'");
        return false;
    }
    const std::string& method = request->GetMethod();
    // Fixes the status that Finish uses for a later success. The comparison is exact, so "get" in
    // small letters gives 0 and is answered with 501.
    m_httpCode = method == "GET" ? 200 : method == "DELETE" ? 204 : method == "POST" ? 201 : 0;
    if (m_httpCode == 0) {
        // Only the verbs the resources serve travel on: a verb is part of what the
        // processor's host checks for rights, and must be exactly one of those.
        End(false, 501, CreateXmlReason("verb not supported", m_envelopeOut), "xml");
        return false;
    }
    if (method == "POST" && !request->GetContent().empty()) {
        m_requestObjects = new fwk::s_list_iserialize();
        std::string error;
        if (!ReadRequestObjects(request->GetContent(), error)) {
            // Released and cleared before Refuse, which may destroy the job; the destructor then
            // finds nothing to release a second time.
            m_requestObjects->Release();
            m_requestObjects = nullptr;
            Refuse(error);
            return false;
        }
    }
    return true;
}

bool cKmbJob::ReadRequestObjects(const std::string& body, std::string& error) {
    // Tested ahead of the parser, so that an oversized body costs no parsing work.
    if (body.size() > kMaxBodyBytes) {
        error = "request body too large";
        return false;
    }
    // No network, no DTD and so no entities: a body is data, never a reference.
    DocPtr doc(xml::xmlParseSafe(body));
    if (!doc) {
        error = "error parsing xml content";
        return false;
    }
    std::string reason;
    if (!m_protocol->OnKmbObjectValidate(this, doc.get(), reason)) {
        error = "Error validate KMB xml document: " + reason;
        return false;
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    if (root == nullptr) {
        error = "error parsing xml root node";
        return false;
    }
    const std::string rootName = xml::xmlNodeGetName(root);
    if (rootName != m_envelopeIn) {
        error = "invalid xml root node '" + rootName + "'";
        return false;
    }
    // Whitespace and comments are skipped; a root that holds nothing else counts as an error.
    xmlNode* child = xmlFirstElementChild(root);
    if (child == nullptr) {
        error = "error parsing xml";
        return false;
    }
    // One request carries one object: a second one would be dropped unread.
    if (xmlNextElementSibling(child) != nullptr) {
        error = "error parsing xml: more than one KMB object in '" + rootName + "'";
        return false;
    }
    const std::string name = xml::xmlNodeGetName(child);
    fwk::ISerialize* object = kmb::KmbObjectFactory(name);
    if (object == nullptr) {
        error = "error parsing xml: unknown KMB object '" + name + "'";
        return false;
    }
    if (!object->Deserialize(child, reason)) {
        error = "error create KMB object '" + name + "' from xml: " + reason;
        object->Release();
        return false;
    }
    // From here the list owns the object; until now a failed read had to release it.
    m_requestObjects->push_back(object);
    return true;
}

bool cKmbJob::ProcessRequest() {
    m_finished = false;
    // Started before the owner is called, because the answer may arrive within that call and end
    // the job.
    m_timer.StartSec(m_timeout, kRequestTimeout);
    const auto fragmentation = static_cast<unsigned char>(
        fwk::fwkProperties().GetArgInt32ForKey("kmb.fragmentation", 10));
    // The request objects pass to the owner whatever it answers.
    fwk::s_list_iserialize* objects = m_requestObjects;
    // Cleared before the call, so that the destructor cannot release a list that is already the
    // owner's.
    m_requestObjects = nullptr;
    if (m_protocol->OnKmbObjectRequest(this, m_httpRequest, objects, fragmentation)) {
        return true;
    }
    m_timer.Stop();
    Refuse("KmbObject request core error");
    return false;
}

// Takes one fragment of the answer. The sum is tested before anything is appended: a total of
// exactly kMaxResponseObjects still passes, one object more cancels the request and ends the job
// with 500. Success and reason take effect with the last fragment.
void cKmbJob::OnCoreResponse(bool success, bool moreDataAvailable, const std::string& reason,
                             fwk::s_list_iserialize* objects) {
    if (objects != nullptr) {
        const std::size_t total = m_responseObjects.size() + objects->size();
        if (total > kMaxResponseObjects) {
            m_timer.Stop();
            m_protocol->OnKmbObjectRequestCancel(this);
            Refuse("To many (" + std::to_string(total) + ") response objects for request '" +
                   (m_httpRequest != nullptr ? m_httpRequest->GetRessource() : std::string()) +
                   "'");
            return;
        }
        m_responseObjects.append(*objects);
    }
    if (!moreDataAvailable) {
        m_timer.Stop();
        Finish(success, reason);
        return;
    }
    // The timer starts afresh, so the limit applies to the wait for one fragment and not to the
    // whole answer. It has to run before the next fragment is requested, since that may be
    // answered at once.
    m_timer.StartSec(m_timeout, kRequestTimeout);
    m_protocol->OnKmbObjectRequestNext(this);
}

// A success without objects gives an empty body with the status chosen in OnHttpRequest, for
// instance 204 for a DELETE. A failure carries its reason as XML.
void cKmbJob::Finish(bool success, const std::string& reason) {
    m_finished = true;
    std::string content;
    unsigned short status = 501;
    if (success) {
        if (!m_responseObjects.empty()) {
            content = KmbObjectsToXmlContent(m_responseObjects, m_envelopeOut);
        }
        m_responseObjects.clear();
        status = m_httpCode;
    } else {
        content = CreateXmlReason(reason, m_envelopeOut);
        // A node that cannot take the request now says so; the peer may try again.
        if (reason == kmb::kBusyReason) {
            status = 503;
        }
    }
    End(success, status, content, "xml");
}

// Answers failures found by the job itself, as plain text with 500; those the owner reports
// through OnCoreResponse go through Finish.
void cKmbJob::Refuse(const std::string& text) {
    End(false, 500, text, "txt");
}

void cKmbJob::End(bool success, unsigned short httpCode, const std::string& content,
                  const std::string& contentType) {
    // From here the job only answers and goes: an owner that stops its tier while the
    // answer is written must not end the job a second time.
    m_ending = true;
    SendKmbObjectResponse(success, httpCode, content, contentType);
    // This may destroy the job, so no member may be used after it, here or in the callers of End.
    Release();
}

// An interim answer: unlike End, it leaves the job its reference, so the exchange goes on.
void cKmbJob::Accept() {
    m_accepted = true;
    SendKmbObjectResponse(true, 202, "", "txt");
}

void cKmbJob::SendKmbObjectResponse(bool success, unsigned short httpCode,
                                    const std::string& content, const std::string& contentType) {
    m_protocol->OnKmbObjectResponse(this, success, httpCode, content, contentType);
}

void cKmbJob::Abandon() {
    if (m_ending) {
        return;
    }
    m_ending = true;
    // The owner has something to cancel only while an incoming request is open with it. A job that
    // sends has no m_httpRequest and ends without this call.
    if (m_timer.IsRunning() && m_httpRequest != nullptr && !m_finished) {
        m_protocol->OnKmbObjectRequestCancel(this);
    }
    m_timer.Stop();
    Release();
}

void cKmbJob::OnProcessHttpRequestTimeout(fwk::cMsg& /*msg*/) {
    m_protocol->OnKmbObjectRequestCancel(this);
    Refuse("KmbObject process http-request timeout");
}

bool cKmbJob::SendHttpRequest(const fwk::s_uuid& id, const std::string& method,
                              const std::string& resource, fwk::s_list_iserialize* objects,
                              std::string& error) {
    fwk::s_list_iserialize none;
    return SendHttpRequest(id, method, resource,
                           KmbObjectsToXmlContent(objects != nullptr ? *objects : none,
                                                  m_envelopeOut),
                           "xml", error);
}

// The tier made the job under `id` (or a fresh one for an invalid id): the request
// goes out under the job's own id, which the peer's response is looked up by.
bool cKmbJob::SendHttpRequest(const fwk::s_uuid& /*id*/, const std::string& method,
                              const std::string& resource, const std::string& content,
                              const std::string& contentType, std::string& error) {
    // Until the peer answers or the timer ends the job.
    m_timer.StartSec(m_timeout, kSendTimeout);
    // On false the job has dropped its own reference and makes no OnKmbHttpRequestResult call; the
    // caller learns of the failure from the result and error.
    if (m_protocol->OnKmbSendHttpRequest(this, m_id, method, resource, content, error,
                                         contentType)) {
        return true;
    }
    // The caller answers the failure: no timeout may answer it a second time.
    m_ending = true;
    m_timer.Stop();
    Release();
    return false;
}

void cKmbJob::OnHttpResponse(cHttpResponse* response) {
    if (m_httpResponse != nullptr) {
        m_httpResponse->Release();
    }
    m_httpResponse = response;
    m_httpResponse->AddRef();
    // Set before the owner hears the result, so that an Abandon from within that call does
    // nothing.
    m_ending = true;
    m_timer.Stop();
    const std::string& code = response->GetCode();
    // The code is compared as text; 200 and 201 count as success, and other codes are reported as
    // failed with their code text.
    if (code == "200" || code == "201") {
        m_protocol->OnKmbHttpRequestResult(this, m_id, true, "");
    } else {
        m_protocol->OnKmbHttpRequestResult(this, m_id, false,
                                           "HTTP response error: " + response->GetCodeText());
    }
    Release();
}

void cKmbJob::OnSendHttpRequestTimeout(fwk::cMsg& /*msg*/) {
    m_ending = true;
    m_protocol->OnKmbHttpRequestResult(this, m_id, false, "Request timeout");
    Release();
}

std::string cKmbJob::KmbObjectsToXmlContent(fwk::s_list_iserialize& objects,
                                            const std::string& envelope) {
    DocPtr doc(xmlNewDoc(BAD_CAST "1.0"));
    // Duplicated because xmlFreeDoc frees the encoding string along with the document.
    doc->encoding = xmlStrdup(BAD_CAST "UTF-8");
    xmlNode* root = xmlNewNode(nullptr, BAD_CAST envelope.c_str());
    xmlDocSetRootElement(doc.get(), root);
    xml::xmlNodeAddAttr(root, "xmlns", kNamespace);
    // Objects of these types merge their entries into one element per type.
    std::map<std::string, xmlNode*> shared;
    for (fwk::ISerialize* object : objects) {
        const std::string type = object->TypeName();
        const bool merges = type == "ccKmbSystemStatus" || type == "ccMeasurementList";
        // Two ccKmbSystemStatus objects with one of a type that does not merge between them give
        // two elements: the last object finds the first one's node in shared and is written into
        // it.
        xmlNode* node = merges && shared.count(type) != 0 ? shared[type] : nullptr;
        if (node == nullptr) {
            node = xml::xmlNodeAddChild(root, "xxx", "");
            if (merges) {
                shared[type] = node;
            }
        }
        // An object that cannot be serialized leaves a trace and does not stop the others.
        if (!object->Serialize(node, "")) {
            FWK_TRACE("KMBOBJECT", "001", 1, type + ": xml serialize not supported", "");
        }
    }
    return xml::xmlDocToString(doc.get());
}

// The reason is escaped, but the envelope is written as it is and so has to be a valid element
// name.
std::string cKmbJob::CreateXmlReason(const std::string& reason, const std::string& envelope) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><" + envelope + " xmlns=\"" + kNamespace +
           "\"><error><description>" + EscapeText(reason) + "</description></error></" + envelope +
           ">";
}
