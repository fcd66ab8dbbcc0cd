/*
 * Runs one HAN connection over TCP or TLS, accepted or opened from here, between its socket and
 * the owning service. With "kmb", bytes read go through the HTTP tier to OnHttpRequest, which
 * checks rights before the KMB tier gets the request; its jobs call back here and on to the owner,
 * and answers leave through OnRawOut. With "proxy" there are no tiers and the owner gets the bytes
 * as they are. The context made in ReleaseSecurityContext gives the peer its name and role. Stop
 * clears up after a connection and either restarts or gives up the session.
 */
#include "cHanSession.h"

#include "cQueuedKmbRequest.h"

#include "fwk/cMsg.h"
#include "fwk/cPropertyList.h"
#include "fwk/cService.h"
#include "fwk/cTcpServer.h"
#include "fwk/cTcpSocket.h"
#include "fwk/cTime.h"
#include "fwk/cTraceSubject.h"
#include "fwk/cTracepoint.h"
#include "fwk/s_data.h"
#include "fwk/s_list_iserialize.h"
#include "fwk/s_map_string_string.h"
#include "fwk/s_string.h"
#include "journalio/AuditVocabulary.h"
#include "kmb/cKmbJob.h"
#include "kmb/cKmbRights.h"
#include "kmb/cKmbTier.h"
#include "secureio/ICryptClient.h"
#include "secureio/cContextCredential.h"
#include "secureio/ccSecurityContext.h"
#include "syskit/sysk.h"
#include "wirekit/cHttpBase.h"
#include "wirekit/cHttpTier.h"
#include "wirekit/cTlsSessionSM.h"

// The module's traces, detail optional; a macro, so the texts are built only when
// the level is on.
#define Trace(id, level, ...) FWK_TRACE_TEXT("SESSION", id, level, __VA_ARGS__)

namespace {
const char* const kRestartMsg = "TIMER::RESTART-CLIENT";
const char* const kCloseMsg = "TIMER::CLOSE-SESSION";
} // namespace

// The service must also implement IHanSessionProtocol, as m_owner is the same object seen through
// that interface. The protocol decides whether the tiers exist: both for "kmb", neither for
// "proxy", which is why later code tests them before use.
cHanSession::cHanSession(fwk::cService* service, const std::string& protocol)
    : fwk::cMessageSink(service, "hanSession"),
      m_owner(dynamic_cast<IHanSessionProtocol*>(service)),
      m_restartTimer(service, false, this),
      m_closeTimer(service, false, this) {
    GetService()->RegisterMessageSink(this);
    if (m_owner == nullptr) {
        fwk::FatalErrorDo("IHanSessionProtocol not implemented", __FILE__, __LINE__);
    }
    // Compression is on unless the property is set to something other than exactly "true".
    m_httpCompression =
        fwk::fwkProperties().GetStringForKey("HttpContentCompression", "true") == "true";
    if (protocol == "kmb") {
        m_httpTier = std::make_unique<cHttpTier>(this);
        m_kmbTier = std::make_unique<cKmbTier>(this);
    } else if (protocol != "proxy") {
        fwk::FatalErrorDo("invalid HAN application protocol '" + protocol + "'", __FILE__,
                          __LINE__);
    }
}

cHanSession::~cHanSession() {
    m_holdsSelf = false; // the last reference is gone already
    // Stop may still report the end of an open connection to m_owner, so the service must outlive
    // its sessions.
    Stop("HanSession deleted", false);
    GetService()->UnRegisterMessageSink(this);
    m_kmbTier.reset();
    m_httpTier.reset();
}

// FillTlsParams gives a socket the "TLS-SOCKET::" names. A plain TCP socket is not passed through
// it, so the "SOCKET::" names lead to the same handlers.
void cHanSession::InitMessageMap() {
    AddEntry("TLS-SOCKET::CONNECT", &cHanSession::OnTlsClientConnect, nullptr);
    AddEntry("SOCKET::CONNECT", &cHanSession::OnTlsClientConnect, nullptr);
    AddEntry("TLS-SOCKET::CLOSE", &cHanSession::OnTlsClientClose, nullptr);
    AddEntry("SOCKET::CLOSE", &cHanSession::OnTlsClientClose, nullptr);
    AddEntry("TLS-SOCKET::READ", &cHanSession::OnTlsClientRead, nullptr);
    AddEntry("SOCKET::READ", &cHanSession::OnTlsClientRead, nullptr);
    AddEntry("TLS-SOCKET::ERROR", &cHanSession::OnTlsClientError, nullptr);
    AddEntry("SOCKET::ERROR", &cHanSession::OnTlsClientError, nullptr);
    AddEntry("SOCKET::RELEASE", &cHanSession::OnSocketRelease, nullptr);
    AddEntry(kRestartMsg, &cHanSession::OnRestartTimer, nullptr);
    AddEntry(kCloseMsg, &cHanSession::OnCloseTimer, nullptr);
    AddEntry("TLS-SOCKET::WRITE", &cHanSession::OnMsgIgnore, nullptr);
    AddEntry("SOCKET::WRITE", &cHanSession::OnMsgIgnore, nullptr);
}

bool cHanSession::ProcessMsg(fwk::cMsg& msg) {
    // Socket events come straight to this sink; of what the service is offered, only
    // this session's own timers are its business.
    return ProcessMessageHandlers(msg);
}

std::string cHanSession::ToString() const {
    return "client=" + (m_socket != nullptr ? m_socket->ToString() : std::string()) +
           ", id=" + m_objectName + ", logicalNetworkName=" + m_logicalNetworkName;
}

bool cHanSession::IsConnected() const {
    return m_socket != nullptr && m_socket->IsConnected();
}

void cHanSession::OnContextRefused(const std::string& reason) {
    // Several answers under way may bring the refusal: the first ends the session.
    if (m_context != nullptr) {
        EndWithoutContext("security context refused: " + reason);
    }
}

void cHanSession::EndWithoutContext(const std::string& why) {
    // The peer's certificate may be revoked: the old context is never used again, and
    // the connection ends once the refusal under way is out.
    {
        // The subject is built before DropContext, because PeerSubject takes the user and role
        // from m_context.
        const fwk::cTraceSubject subject(PeerSubject());
        Trace("020", 1, why + "; the session ends");
    }
    DropContext();
    // Stop is put off to a timer message: the caller may be deep in a tier's callback, as
    // OnKmbObjectRequest is, and Stop would stop that tier under it.
    m_closeTimer.Start(0, kCloseMsg);
}

// A proxy session has no HTTP tier and so is never reported idle.
bool cHanSession::IsIdle() const {
    return IsConnected() && m_httpTier && m_httpTier->IsIdle();
}

void cHanSession::Evict() {
    if (m_socket != nullptr) {
        m_socket->Reclaim();
    }
}

fwk::s_socket_addr cHanSession::GetLocalAddress() const {
    return m_socket != nullptr ? m_socket->GetLocalAddress() : fwk::s_socket_addr();
}

void cHanSession::FillTlsParams(fwk::cTcpSocket& socket) {
    fwk::cTcpSocket::MessageNames names;
    names.accept = "TLS-SOCKET::ACCEPT";
    names.connect = "TLS-SOCKET::CONNECT";
    names.close = "TLS-SOCKET::CLOSE";
    names.read = "TLS-SOCKET::READ";
    names.write = "TLS-SOCKET::WRITE";
    names.error = "TLS-SOCKET::ERROR";
    names.release = "";
    socket.SetMessageNames(names);
    fwk::cTlsSession::Params params;
    params.factory = protocols::cTlsSessionSM::TlsSessionFactory;
    // Level 1 applies when the property is not set. The cast keeps the low 8 bits, so 256 would
    // become 0; values belong in 0 to 255.
    params.logLevel = static_cast<unsigned char>(
        fwk::fwkProperties().GetArgInt32ForKey("gnutls.logLevel", 1));
    params.credentialsFile = sysk::GetSystemFile(9);
    params.label = "hantls";
    socket.SetTlsParams(params);
}

void cHanSession::OnTlsClientAccept(fwk::cMsg& msg) {
    auto* socket = dynamic_cast<fwk::cTcpSocket*>(msg.GetChannel());
    if (socket == nullptr) {
        // Without a socket there is nothing to serve. Giving up the own reference may destroy the
        // session, so the return must follow directly.
        GiveUpSelf();
        return;
    }
    m_socket = socket;
    // This reference is the session's own; DropSocket gives it back.
    m_socket->AddRef();
    m_socket->SetSink(this);
    m_socket->SetTlsProtocol(this);
    m_objectName = m_socket->GetServer() != nullptr ? m_socket->GetServer()->GetObjectName() : "";
    // On an accepted connection the peer asks and the box answers; Connect sets the same two
    // envelopes the other way round.
    if (m_kmbTier) {
        m_kmbTier->SetEnvelopes("envelope-pux-in", "envelope-pux-out");
    }
    Trace("007", 0, "OnTlsClientAccept:" + ToString());
}

// Opens the connection from this side, and again for each restart. Setting m_restart marks the
// session as the connecting side: its peer needs no admission by the owner, and an end of the
// connection arms the restart timer.
void cHanSession::Connect() {
    m_restart = true;
    // A socket left from an earlier attempt goes first, so the session never listens to two.
    DropSocket();
    if (m_kmbTier) {
        // Here the box asks and the peer answers: the envelopes of the peer's side.
        m_kmbTier->SetEnvelopes("envelope-pux-out", "envelope-pux-in");
    }
    // The reference that comes with the new object is the session's, so there is no AddRef as on
    // accept.
    m_socket = new fwk::cTcpSocket(GetService(), this);
    if (!m_plainTcp) {
        FillTlsParams(*m_socket);
    }
    // When Open fails, Connect is not tried. Either failure leads to the restart timer, so the
    // next attempt comes after kRestartMs.
    if (!m_socket->Open() || !m_socket->Connect(m_remoteAddress)) {
        Trace("010", 1, "OnTlsClientError: connect to " + m_remoteAddress.ToString("") + " failed");
        Stop("connect failed", true);
    }
}

// The member is cleared and the sink detached before Close, so that closing cannot lead back into
// this session. Release comes last because the socket is used up to then.
void cHanSession::DropSocket() {
    if (m_socket == nullptr) {
        return;
    }
    fwk::cTcpSocket* socket = m_socket;
    m_socket = nullptr;
    socket->SetTlsProtocol(nullptr);
    socket->SetSink(nullptr);
    socket->Close();
    socket->Release();
}

void cHanSession::DropContext() {
    if (m_context != nullptr) {
        m_context->Release();
        m_context = nullptr;
    }
}

void cHanSession::DropQueuedRequest() {
    if (m_queuedRequest != nullptr) {
        m_queuedRequest->Release();
        m_queuedRequest = nullptr;
    }
}

void cHanSession::GiveUpSelf() {
    // The session's own reference goes exactly once.
    if (m_holdsSelf) {
        // The flag goes down before Release, which may destroy the object; after it no member may
        // be touched.
        m_holdsSelf = false;
        Release();
    }
}

// Ends the connection and frees what belonged to it. With `restart` false the session also gives
// up its own reference; with it true the session stays, and the timer starts if m_restart is set.
// Calling it again is harmless, as each step checks for what is already gone.
void cHanSession::Stop(const std::string& reason, bool restart) {
    Trace("004", 0, "Stopped reason=" + reason);
    // This must come before DropSocket and DropContext: the owner is told the user and role, which
    // are read from the context.
    EndConnection(reason);
    m_closeTimer.Stop();
    DropSocket();
    if (m_kmbTier) {
        m_kmbTier->Stop();
    }
    if (m_httpTier) {
        m_httpTier->Stop();
    }
    DropQueuedRequest();
    DropContext();
    // The certificate belongs to the ended connection; kept, it could be used to obtain a context
    // for the next one.
    m_peerCert = fwk::cData();
    if (!restart) {
        m_restartTimer.Stop();
        GiveUpSelf(); // may end the session: nothing of it is used after
        return;
    }
    if (m_restart) {
        m_restartTimer.Start(kRestartMs, kRestartMsg);
    }
}

void cHanSession::EndConnection(const std::string& reason) {
    // A connection that came up but got no records of its own is reported as unused, so that it
    // still leaves a trace in the audit trail.
    if (m_connected && !OwnRecords()) {
        m_owner->OnConnectionUnused(this, ContextUser(), ContextRole(), reason);
    }
    // Admission happens during the handshake, before m_connected is set. Testing both flags means
    // that a handshake failing after admission is still reported, so the owner can free the slot.
    if (m_connected || m_admitted) {
        // Both flags are cleared before the call, so a second Stop, such as the destructor's, does
        // not report the same end twice.
        m_connected = false;
        m_admitted = false;
        m_owner->OnSessionClosed(this);
    }
    m_requested = false;
}

// The address comes from the live socket and is empty after DropSocket, so reports about the peer
// have to be made before that.
std::string cHanSession::PeerSource() const {
    return m_socket != nullptr ? m_socket->GetRemoteAddress().GetAddress() : std::string();
}

fwk::cTracePeer cHanSession::PeerSubject() const {
    return fwk::cTraceSubject::Peer(ContextUser(), PeerSource(),
                                    ContextRole() == journalIO::kRoleAdmin);
}

// Empty until the peer's certificate has been accepted, and again after DropContext.
std::string cHanSession::ContextUser() const {
    return m_context != nullptr ? m_context->GetUserName() : std::string();
}

std::string cHanSession::ContextRole() const {
    return m_context != nullptr ? m_context->GetRole() : std::string();
}

void cHanSession::Audit(const std::string& level, const std::string& event,
                        const std::string& text) {
    m_owner->OnConnectionRecord(this, level, event, ContextUser(), ContextRole(), text);
}

// Reports a refused connection to the owner. The user is a parameter and not read from the
// context, since the context may already be dropped by then, as it is after a refused admission.
void cHanSession::Refused(const std::string& event, const std::string& reason,
                          const std::string& user) {
    // A refused handshake also ends in a socket error; the flag keeps OnTlsClientError and
    // OnTlsAuthenticationError from counting it again.
    m_refusalCounted = true;
    m_owner->OnConnectionRefused(this, event, user, PeerSource(), reason);
}

void cHanSession::OnTlsClientConnect(fwk::cMsg& /*msg*/) {
    m_connected = true;
    // A connection without records of its own yet gets its connect record later, with its first
    // request in OnKmbObjectRequest.
    if (OwnRecords()) {
        Audit(journalIO::kLevelInfo, journalIO::kEventTlsConnect, m_objectName);
    }
    Trace("008", 0, "OnTlsClientConnect:" + ToString());
    // An HTTP error on an earlier connection may have blocked the input; a new connection starts
    // with a clean stream.
    m_inputBlocked = false;
    if (m_httpTier) {
        m_httpTier->Start(m_httpCompression, false);
    }
    if (m_kmbTier) {
        m_kmbTier->Start();
    }
    if (m_queuedRequest != nullptr) {
        // The request is taken out of the member before it is sent, so a call of SendRemoteRequest
        // from within is not turned away as busy and Stop cannot release it a second time.
        // m_kmbTier needs no test: SendRemoteRequest queues nothing without it.
        cQueuedKmbRequest* request = m_queuedRequest;
        m_queuedRequest = nullptr;
        std::string error;
        if (!m_kmbTier->SendHttpRequest(request->GetTid(), request->GetMethod(),
                                        request->GetResource(), request->GetObjects(), error)) {
            // Its sender waits for an answer like any other.
            m_owner->OnRemoteResourceResponse(this, request->GetTid(), false, error);
        }
        request->Release();
    }
    // The owner is told last, when the tiers are started and the queued request is on its way.
    m_owner->OnSessionConnected(this);
}

void cHanSession::OnTlsClientClose(fwk::cMsg& /*msg*/) {
    // The record is made before Stop, which drops the context that names the user.
    if (OwnRecords()) {
        Audit(journalIO::kLevelInfo, journalIO::kEventTlsClose, m_objectName);
    }
    Trace("009", 0, "OnTlsClientClose");
    // m_restart decides what follows: the connecting side tries again, an accepted session ends.
    Stop("Peer closed connection", m_restart);
}

void cHanSession::OnTlsClientError(fwk::cMsg& msg) {
    const fwk::cTraceSubject subject(PeerSubject());
    auto* text = msg.GetObject<fwk::s_string>();
    const std::string error = text != nullptr ? text->str() : std::string();
    // A server's peer that never came up is one of many a peer may open: counted; so
    // is one that came up and sent no request, when the connection ends.
    const bool unknownPeer = !m_restart && !m_connected;
    // Example: an accepted peer whose certificate was refused arrives here with m_refusalCounted
    // set, so neither branch runs and the refusal stays counted once. A peer that came up without
    // sending a request also passes both, and Stop reports it as unused.
    if (OwnRecords()) {
        Audit(journalIO::kLevelError, journalIO::kEventTlsConnect, m_objectName + ": " + error);
    } else if (unknownPeer && !m_refusalCounted) {
        Refused(journalIO::kEventTlsConnect, error);
    }
    Trace("010", OwnRecords() ? 1 : 0, "OnTlsClientError: " + msg.ToString("SI"), error);
    Stop("TLS-client error:" + error, m_restart);
}

// Ends the session for good, even on the connecting side, since `restart` is false.
void cHanSession::OnSocketRelease(fwk::cMsg& /*msg*/) {
    Stop("client socket release", false);
}

void cHanSession::OnRestartTimer(fwk::cMsg& /*msg*/) {
    Connect();
}

void cHanSession::OnCloseTimer(fwk::cMsg& /*msg*/) {
    Stop("HTTP connection closed", m_restart);
}

void cHanSession::OnTlsClientRead(fwk::cMsg& msg) {
    // After an HTTP error the rest of the peer's bytes is dropped until the close timer or the
    // peer ends the connection.
    if (m_inputBlocked) {
        return;
    }
    auto* data = msg.GetObject<fwk::s_data>();
    if (data == nullptr) {
        return;
    }
    const fwk::cData& bytes = *data;
    // What fails while the peer's bytes are handled is traced as the peer's doing, so the
    // audit trail counts it per peer.
    const fwk::cTraceSubject subject(PeerSubject());
    Trace("013", 0, "OnTlsClientRead len=" + std::to_string(bytes.Size()));
    // Without an HTTP tier the bytes go to the owner under m_wanId; while that is empty they are
    // dropped.
    if (m_httpTier) {
        m_httpTier->RawIn(bytes);
    } else if (!m_wanId.empty()) {
        m_owner->OnProxyData(this, m_wanId, bytes);
    }
}

// Sends a request to the peer or keeps it until the connection is up. A failure found here is not
// returned but reported to the owner under the same tid, like a peer's answer. Nothing here opens
// a connection.
void cHanSession::SendRemoteRequest(const fwk::s_uuid& tid, const std::string& method,
                                    const std::string& resource, fwk::s_list_iserialize* objects) {
    Trace("020", 0, "SendRemoteRequest: " + method + " " + resource);
    if (!m_kmbTier) {
        m_owner->OnRemoteResourceResponse(this, tid, false, "Session without resource tier");
        return;
    }
    // One request at most may wait. This is tested before IsConnected, so a new request cannot
    // overtake the waiting one.
    if (m_queuedRequest != nullptr) {
        m_owner->OnRemoteResourceResponse(this, tid, false, "Session busy for remote request");
        return;
    }
    if (IsConnected()) {
        std::string error;
        if (!m_kmbTier->SendHttpRequest(tid, method, resource, objects, error)) {
            m_owner->OnRemoteResourceResponse(this, tid, false, error);
        }
        return;
    }
    // OnTlsClientConnect sends it and releases the reference.
    m_queuedRequest = new cQueuedKmbRequest(tid, method, resource, objects);
}

// Opens the connection on demand. If that fails at once, Stop has already cleared m_socket and the
// result is false. True means that the socket took at least one byte, not that it took them all.
bool cHanSession::SendRawData(const fwk::cData& bytes) {
    // A connection under way is left to come up, not started over.
    if (m_socket == nullptr && m_remoteAddress.IsValid()) {
        Connect();
    }
    return m_socket != nullptr && m_socket->Write(bytes) > 0;
}

// Uses both tiers without a test, so it may be called in "kmb" sessions only; its callers are the
// HTTP tier's own callbacks.
void cHanSession::Answer501(const std::string& requestId, const std::string& reason) {
    m_httpTier->SendHttpResponse(requestId, 501,
                                 cKmbJob::CreateXmlReason(reason, m_kmbTier->GetEnvelopOut()),
                                 "xml");
}

void cHanSession::OnHttpRequest(cHttpTier* tier) {
    auto* request = dynamic_cast<cHttpRequest*>(tier->GetCurrentMessage());
    Trace("011", 0, "OnHttpRequest", "request=" + cKmbJob::RequestText(request));
    if (request == nullptr) {
        Answer501("", "Invalid httpRequest");
        return;
    }
    std::string requestId;
    request->GetRequestId(requestId);
    const std::string& resource = request->GetRessource();
    // Compares the first 8 characters: "/pux/kmb/x" goes on, "/pux/x" is answered with 501.
    if (resource.compare(0, 8, "/pux/kmb") != 0) {
        Answer501(requestId, "request not supported: '" + resource + "'");
        return;
    }
    // The rights come before the body is read: a peer without them costs no parse.
    // A verb the resources do not serve is the job's to refuse.
    fwk::s_string method;
    request->GetQueryParams()->TryGetValue(fwk::s_string("method"), method);
    // The order of the tests matters: a missing context counts as no right and is caught before
    // GetRole would be called on it.
    if (kmb::cKmbRights::IsServedVerb(request->GetMethod()) &&
        (m_context == nullptr || !m_owner->MayRequest(this, m_context->GetRole(),
                                                      request->GetMethod(), resource, method.str()))) {
        Trace("011", 0, "OnHttpRequest refused: no right");
        Answer501(requestId, "access denied");
        return;
    }
    m_kmbTier->OnHttpRequest(request);
}

void cHanSession::OnHttpResponse(cHttpTier* tier) {
    if (auto* response = dynamic_cast<cHttpResponse*>(tier->GetCurrentMessage())) {
        m_kmbTier->OnHttpResponse(response);
    }
}

void cHanSession::OnHttpError(cHttpTier* tier, const std::string& text) {
    Trace("012", 1, "OnHttpError: " + text);
    // If the error came before a message was begun, the id stays empty and the answer goes out
    // without one.
    std::string requestId;
    if (tier->GetCurrentMessage() != nullptr) {
        tier->GetCurrentMessage()->GetRequestId(requestId);
    }
    Answer501(requestId, text);
    // Set after the answer is sent. It affects reading alone, so the 501 can still leave through
    // OnRawOut.
    m_inputBlocked = true;
}

void cHanSession::OnHttpClose(cHttpTier* /*tier*/) {
    // The tier's last answer is out; the connection ends in the next turn.
    m_closeTimer.Start(0, kCloseMsg);
}

// Hands the tier the socket's own count of bytes written, or 0 when there is no connection.
int cHanSession::OnRawOut(const fwk::cData& bytes) {
    if (m_socket == nullptr || !m_socket->IsConnected()) {
        Trace("014", 0, "OnRawOut connection down, len=" + std::to_string(bytes.Size()));
        return 0;
    }
    const int written = m_socket->Write(bytes);
    Trace("013", 0,
          "OnRawOut len=" + std::to_string(bytes.Size()) + ", wlen=" + std::to_string(written));
    return written;
}

// `success` is not used: the HTTP code and content already carry the outcome to the peer.
bool cHanSession::OnKmbTierResponse(cKmbTier* /*tier*/, bool /*success*/,
                                    const std::string& requestId, unsigned short httpCode,
                                    const std::string& content, const std::string& contentType) {
    return m_httpTier && m_httpTier->SendHttpResponse(requestId, httpCode, content, contentType);
}

bool cHanSession::OnKmbObjectRequest(cKmbJob* job, cHttpRequest* request,
                                     fwk::s_list_iserialize* requestObjects,
                                     unsigned char fragmentation) {
    Trace("014", 0, "OnKmbObjectRequest",
          "request=" + cKmbJob::RequestText(request) + ", objects=" +
              (requestObjects != nullptr ? std::to_string(requestObjects->size()) : "NULL"));
    // The context is renewed when a request needs it, not by a timer, so an idle connection costs
    // the crypto service nothing.
    if (m_context != nullptr && fwk::cTime::Now().ToMilliSeconds() >= m_renewContextAtMs) {
        cryptClient::ICryptClient* crypt = m_owner->GetCryptClient(this);
        std::string error = "crypto service not reachable";
        // A missing crypto client leaves the preset error text in place. After a failed renewal
        // EndWithoutContext has dropped the context, so the test below refuses this request too.
        if (crypt == nullptr || !ObtainContext(*crypt, error)) {
            EndWithoutContext("security context not renewed: " + error);
        }
    }
    if (m_context == nullptr) {
        // Only a peer the crypto service has put a name and a role to is served.
        Trace("014", 1, "OnKmbObjectRequest refused: no security context");
        // The request objects were handed over with the call: refused here they must be released
        // here, otherwise they go on to the owner.
        if (requestObjects != nullptr) {
            requestObjects->Release();
        }
        return false;
    }
    // This runs once per accepted connection. m_requested also keeps EndConnection from reporting
    // the connection as unused.
    if (!OwnRecords()) {
        // Its first request: from here on the connection has records of its own.
        m_requested = true;
        Audit(journalIO::kLevelInfo, journalIO::kEventTlsConnect, m_objectName);
    }
    // The session keeps its one reference; the bus client takes its own for the message.
    return m_owner->OnObjectRequest(this, job->GetId(), request, requestObjects, m_context,
                                    fragmentation);
}

bool cHanSession::OnKmbObjectRequestNext(cKmbJob* job) {
    Trace("015", 0, "OnKmbObjectRequestNext");
    return m_owner->OnObjectRequestNext(this, job->GetId());
}

bool cHanSession::OnKmbObjectRequestCancel(cKmbJob* job) {
    Trace("016", 0, "OnKmbObjectRequestCancel");
    return m_owner->OnObjectRequestCancel(this, job->GetId());
}

bool cHanSession::OnKmbObjectResponse(cKmbJob* job, bool success, unsigned short httpCode,
                                      const std::string& content,
                                      const std::string& contentType) {
    if (!m_httpTier) {
        return false;
    }
    Trace("017", 0, "OnKmbObjectResponse:, response=" + std::to_string(httpCode),
          "content-length=" + std::to_string(content.size()));
    m_kmbTier->SendHttpResponse(job, success, httpCode, content, contentType);
    // True says that the answer was passed to the KMB tier, not that it reached the peer.
    return true;
}

bool cHanSession::OnKmbObjectValidate(cKmbJob* /*job*/, xmlDoc* doc, std::string& error) {
    return m_owner->ValidateXsd(this, doc, error);
}

bool cHanSession::OnKmbSendHttpRequest(cKmbJob* /*job*/, const fwk::s_uuid& id,
                                       const std::string& method, const std::string& resource,
                                       const std::string& content, std::string& error,
                                       const std::string& contentType) {
    if (!m_httpTier || !m_httpTier->SendHttpRequest(id, method, resource, content, contentType)) {
        error = "HTTP request cannot be sent";
        return false;
    }
    return true;
}

// The outcome takes the same way to the owner as a failure in SendRemoteRequest, so one handler
// there can settle each tid.
void cHanSession::OnKmbHttpRequestResult(cKmbJob* /*job*/, const fwk::s_uuid& id, bool success,
                                         const std::string& reason) {
    m_owner->OnRemoteResourceResponse(this, id, success, reason);
}

bool cHanSession::GetRandomNumber(fwk::cData& buffer, unsigned short count) {
    cryptClient::ICryptClient* crypt = m_owner->GetCryptClient(this);
    return crypt != nullptr && crypt->GetRandomNumberSync(buffer, count);
}

// Just the key's name and the hash are passed on; the crypto service signs, and the private key
// itself does not come through here.
bool cHanSession::SignHash(const std::string& keyName, const fwk::cData& hash,
                           fwk::cData& signature) {
    cryptClient::ICryptClient* crypt = m_owner->GetCryptClient(this);
    if (crypt != nullptr && crypt->SignHashSync(keyName, hash, signature)) {
        return true;
    }
    // The failed handshake ends in the socket's error, which ends the session: not
    // here, inside the TLS layer's own call.
    Trace("018", 1, "SignHash failed");
    return false;
}

// Checks the peer's certificates during the handshake and, despite its name, obtains the security
// context. It goes from the chain to the context and then to admission by the owner; false at any
// point refuses the peer.
bool cHanSession::ReleaseSecurityContext(const fwk::cData* certs, unsigned int count) {
    // With the old context gone, a non-null m_context further down can only be the new one, which
    // is why ObtainContext's result need not be tested.
    DropContext();
    cryptClient::ICryptClient* crypt = m_owner->GetCryptClient(this);
    std::string error = "crypto service not reachable";
    // The chain must lead to the box's CA, and its certificate must be a user's: the
    // crypto service signs a context for that user, which every request of the session
    // carries. The certificate is checked once; a renewal only names it.
    if (crypt != nullptr && count > 0 && crypt->CertificateVerifySync("", certs, count, error)) {
        m_peerCert = certs[0];
        ObtainContext(*crypt, error);
    }
    if (m_context == nullptr) {
        Trace("019", 0, "peer certificate refused: " + error);
        Refused(journalIO::kEventTlsAuthenticate, error);
        return false; // the socket's error that follows ends the session
    }
    // A server's peer is known now: whether it may hold its slot is the owner's call.
    std::string refusal;
    // The connecting side chose its peer and asks for no admission. m_admitted keeps a repeated
    // check on one connection from taking a second slot.
    if (!m_restart && !m_admitted) {
        if (!m_owner->AdmitSession(this, m_context->GetUserName(), m_context->GetRole(),
                                   PeerSource(), refusal)) {
            Trace("019", 0, "session refused: " + refusal);
            // The name is copied first, because the context that holds it is released on the next
            // line.
            const std::string user = m_context->GetUserName();
            DropContext();
            Refused(journalIO::kEventTlsConnect, refusal, user);
            return false;
        }
        // From here on EndConnection owes the owner an OnSessionClosed, even if the handshake
        // still fails.
        m_admitted = true;
    }
    return true;
}

// Makes a signed context from the stored certificate, for the first check and for each renewal. On
// failure m_context is left as it was and `error` is never empty; what becomes of the old context
// is the caller's decision.
bool cHanSession::ObtainContext(cryptClient::ICryptClient& crypt, std::string& error) {
    secureIO::ccSecurityContext* context = nullptr;
    const bool made = crypt.CreateSignedSecurityContextSync(
        "", secureIO::cContextCredential::FromCertificate(m_peerCert), "", &context, error);
    secureIO::cContextCredential::Signed fields;
    // A returned context is not enough: it must be authenticated and its signed fields readable,
    // since the expiry below comes from them.
    if (!made || context == nullptr || !context->IsAuthenticated() ||
        !secureIO::cContextCredential::ReadSigned(context->GetPassword(), fields)) {
        // The call may have set the pointer although the result is unusable; that reference has to
        // be given back.
        if (context != nullptr) {
            context->Release();
        }
        if (error.empty()) {
            error = "no signed security context";
        }
        return false;
    }
    // The old context goes only now that the new one has passed every test; the reference from the
    // call becomes the session's.
    DropContext();
    m_context = context;
    // Renewed halfway through its life, so a request never carries an expired one.
    const std::int64_t now = fwk::cTime::Now().ToMilliSeconds();
    // Example: at 1000000 with expiry at 1600000 the renewal is due at 1300000. If the expiry is
    // already past, the time lies before now and the next request renews at once.
    m_renewContextAtMs = now + (fields.expiresMs - now) / 2;
    return true;
}

void cHanSession::OnTlsAuthenticationError(const std::string& text) {
    // The connecting side has a known peer and writes each failure as a record of its own;
    // failures of accepted peers are counted through Refused.
    if (m_restart) {
        Audit(journalIO::kLevelError, journalIO::kEventTlsAuthenticate, m_objectName + ": " + text);
    } else if (!m_refusalCounted) {
        // A refusal of the peer check was counted with its own reason; the TLS layer's
        // word for the same failure would count it twice.
        Refused(journalIO::kEventTlsAuthenticate, text);
    }
}
