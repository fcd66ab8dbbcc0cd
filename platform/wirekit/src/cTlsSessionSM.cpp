/*
 * Runs one TLS connection over a descriptor it is given, with the private key kept elsewhere. The
 * factory builds a session and Init wires it to GnuTLS; the caller then repeats Handshake until it
 * returns 1, and after that uses Read and Write. GnuTLS calls back through cTlsCallbacks: incoming
 * bytes come from the session's read-ahead buffer, while signatures, the random number and the
 * verdict on the peer's chain come from m_protocol. The parsed certificates sit in a cache shared
 * by the sessions that name the same file. A call that cannot go on returns kWouldBlock and is
 * made again later.
 */
#include "wirekit/cTlsSessionSM.h"

#include "fwk/ITlsProtocol.h"
#include "fwk/cTracepoint.h"

#include <gnutls/abstract.h>
#include <gnutls/gnutls.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace protocols {

namespace {
// The most certificates read from a chain, ours or the peer's.
constexpr unsigned int kMaxChain = 8;
// gnutls_handshake_set_random expects exactly this many bytes, so Handshake refuses any other
// length.
constexpr unsigned int kRandomSize = 32;

// GnuTLS ends its log texts with a line feed; it is cut off here so that a trace entry stays one
// line. A text of nothing but line feeds becomes an empty line.
void LogToTrace(int level, const char* text) {
    std::string line(text);
    while (!line.empty() && line.back() == '\n') {
        line.pop_back();
    }
    FWK_TRACE("TLS", "001", 0, "gnutls<" + std::to_string(level) + "> " + line, "");
}

// Key logging (SSLKEYLOGFILE) would write the session secrets to a file.
int NoKeyLog(gnutls_session_t, const char*, const gnutls_datum_t*) { return 0; }

// Covers the identity failures that GnuTLS finds by itself, where VerifyPeer left no text in
// m_authError. Handshake tells the owner about these and treats other codes as plain failures.
bool IsAuthenticationError(int code) {
    return code == GNUTLS_E_NO_CERTIFICATE_FOUND || code == GNUTLS_E_CERTIFICATE_ERROR ||
           code == GNUTLS_E_CERTIFICATE_VERIFICATION_ERROR || code == GNUTLS_E_PK_SIG_VERIFY_FAILED ||
           code == GNUTLS_E_CERTIFICATE_REQUIRED;
}
} // namespace

// GnuTLS takes plain C function pointers, so these are static and find their session another way:
// VerifyPeer by the session pointer, the pull functions by the transport pointer, and SignHash by
// s_handshaking.
struct cTlsCallbacks {
    // Any result but 0 ends the handshake. The reason is left in m_authError, which Handshake
    // prefers to GnuTLS's general text.
    static int VerifyPeer(gnutls_session_t session) {
        auto* self = static_cast<cTlsSessionSM*>(gnutls_session_get_ptr(session));
        unsigned int count = 0;
        const gnutls_datum_t* chain = gnutls_certificate_get_peers(session, &count);
        if (chain == nullptr || count == 0) {
            self->m_authError = "missing peer certificate";
            return -1;
        }
        // Eight certificates still pass and nine do not; the test stands before the loop so that a
        // long chain is not copied first.
        if (count > kMaxChain) {
            self->m_authError = "peer certificate chain too long";
            return -1;
        }
        // With nobody to judge the chain the handshake fails; the peer is not accepted unchecked.
        if (self->m_protocol == nullptr) {
            self->m_authError = "no peer check";
            return -1;
        }
        std::vector<fwk::cData> certs;
        for (unsigned int i = 0; i < count; ++i) {
            certs.emplace_back(chain[i].data, chain[i].size);
        }
        // The array keeps the order of the TLS message, the peer's own certificate first and its
        // issuers after it. True accepts the peer.
        if (!self->m_protocol->ReleaseSecurityContext(certs.data(), count)) {
            self->m_authError = "peer certificate refused";
            return -1;
        }
        return 0;
    }

    // The credentials are shared by every session of a file, so the key operation
    // asks the session whose handshake is running (one at a time on the loop's thread).
    static int SignHash(gnutls_privkey_t, gnutls_sign_algorithm_t, void*, unsigned int, const gnutls_datum_t* hash,
                        gnutls_datum_t* signature) {
        // Set only while gnutls_handshake runs, so a signature asked for at any other time fails
        // in the test below.
        cTlsSessionSM* self = s_handshaking;
        fwk::cData result;
        // The label from the parameters names the key to sign with. An empty signature counts as a
        // failure even if the protocol reported success.
        if (self == nullptr || self->m_protocol == nullptr ||
            !self->m_protocol->SignHash(self->m_params.label, fwk::cData(hash->data, hash->size), result) ||
            result.Empty()) {
            return GNUTLS_E_PK_SIGN_FAILED;
        }
        // GnuTLS frees the signature with its own gnutls_free, so the buffer has to come from
        // gnutls_malloc.
        signature->data = static_cast<unsigned char*>(gnutls_malloc(result.Size()));
        if (signature->data == nullptr) {
            return GNUTLS_E_MEMORY_ERROR;
        }
        std::copy(result.Data(), result.Data() + result.Size(), signature->data);
        signature->size = static_cast<unsigned int>(result.Size());
        return 0;
    }

    // GnuTLS cannot look into an external key and asks about it here, one question per flag: the
    // kind of key, whether it can sign with a given algorithm, and its size. A negative answer
    // means the question is not supported.
    static int KeyInfo(gnutls_privkey_t, unsigned int flags, void*) {
        if ((flags & GNUTLS_PRIVKEY_INFO_PK_ALGO) != 0) {
            return GNUTLS_PK_ECDSA;
        }
        // The algorithm asked about is packed into the same flags word. Only ECDSA with SHA-256 is
        // offered, under both its TLS 1.2 and its curve-bound TLS 1.3 name.
        if ((flags & GNUTLS_PRIVKEY_INFO_HAVE_SIGN_ALGO) != 0) {
            const auto algo = GNUTLS_FLAGS_TO_SIGN_ALGO(flags);
            return algo == GNUTLS_SIGN_ECDSA_SHA256 || algo == GNUTLS_SIGN_ECDSA_SECP256R1_SHA256 ? 1 : 0;
        }
        if ((flags & GNUTLS_PRIVKEY_INFO_PK_ALGO_BITS) != 0) {
            // Fits the secp256r1 curve named above; a key of another size would need both answers
            // changed.
            return 256;
        }
        return -1;
    }

    // The pointer is the receive side of gnutls_transport_set_ptr2 in Init, which is the session
    // itself and not the descriptor.
    static ssize_t Pull(gnutls_transport_ptr_t self, void* data, std::size_t size) {
        return static_cast<cTlsSessionSM*>(self)->Pull(data, size);
    }

    static int PullTimeout(gnutls_transport_ptr_t self, unsigned int ms) {
        return static_cast<cTlsSessionSM*>(self)->PullTimeout(ms);
    }

    // One slot per thread. Handshake saves and restores the old value, so a handshake started from
    // inside another one's callback does not leave the outer one without its session.
    static thread_local cTlsSessionSM* s_handshaking;
};

thread_local cTlsSessionSM* cTlsCallbacks::s_handshaking = nullptr;

// The certificates of a credentials file and the external key beside them, read once
// and again only when the file changes: parsing them costs more than the rest of a
// session's set-up. Sessions hold the credentials they started with.
class cSharedCredentials {
public:
    // Also cleans up after a Load that failed halfway, which is why Load's error paths do not free
    // the credentials themselves.
    ~cSharedCredentials() {
        if (credentials != nullptr) {
            gnutls_certificate_free_credentials(credentials);
        }
    }

    // Returns null and fills error when the file cannot be loaded, even if an older state of it is
    // still in the map. Replacing an entry only drops the map's share; sessions that hold the old
    // credentials keep them alive. The map has no lock, so calls must come from one thread.
    static std::shared_ptr<cSharedCredentials> For(const std::string& path, std::string& error) {
        static std::map<std::string, std::shared_ptr<cSharedCredentials>> loaded;
        // Taken before the file is read. If the file is replaced between the two steps, the new
        // content is stored under the old mark, and the next call sees a difference and loads
        // again.
        const std::string mark = FileMark(path);
        auto known = loaded.find(path);
        // An empty mark never counts as a match: two failed stat calls would otherwise look like
        // an unchanged file.
        if (known != loaded.end() && !mark.empty() && known->second->m_mark == mark) {
            return known->second;
        }
        auto fresh = std::make_shared<cSharedCredentials>();
        if (!fresh->Load(path, error)) {
            return nullptr;
        }
        fresh->m_mark = mark;
        loaded[path] = fresh;
        return fresh;
    }

    // GnuTLS sessions keep this bare pointer, so whoever passes it on must also hold the
    // shared_ptr.
    gnutls_certificate_credentials_t credentials = nullptr;

private:
    // Tells one state of the file from another; empty when it cannot be read.
    static std::string FileMark(const std::string& path) {
        struct stat file {};
        if (::stat(path.c_str(), &file) != 0) {
            return "";
        }
        // Joined as inode:size:seconds.nanoseconds, for example 12:900:50.7. The inode catches a
        // file swapped in by a rename with the same size. The nanoseconds are not padded, which
        // does no harm as marks are only compared for equality.
        return std::to_string(file.st_ino) + ":" + std::to_string(file.st_size) + ":" +
               std::to_string(file.st_mtim.tv_sec) + "." + std::to_string(file.st_mtim.tv_nsec);
    }

    // Called once on a fresh object. After a false result the object is thrown away by For, with
    // the reason in error.
    bool Load(const std::string& path, std::string& error) {
        if (gnutls_certificate_allocate_credentials(&credentials) < 0) {
            credentials = nullptr;
            error = "no memory for credentials";
            return false;
        }
        gnutls_datum_t pem{nullptr, 0};
        if (gnutls_load_file(path.c_str(), &pem) < 0) {
            error = "cannot read credentials file '" + path + "'";
            return false;
        }
        gnutls_pcert_st certs[kMaxChain];
        // Goes in as the room in certs and comes back as the number of certificates found.
        unsigned int count = kMaxChain;
        int result = gnutls_pcert_list_import_x509_raw(certs, &count, &pem, GNUTLS_X509_FMT_PEM, 0);
        // Freed before the result is looked at, so that both outcomes release the PEM text.
        gnutls_free(pem.data);
        if (result < 0 || count == 0) {
            error = "no certificate in credentials file '" + path + "'";
            return false;
        }
        gnutls_privkey_t key = nullptr;
        // Makes a key without key material: signing goes to SignHash and questions to KeyInfo. The
        // user data stays null because the key outlives single sessions and belongs to none of
        // them.
        if (gnutls_privkey_init(&key) < 0 ||
            gnutls_privkey_import_ext4(key, nullptr, nullptr, cTlsCallbacks::SignHash, nullptr, nullptr,
                                       cTlsCallbacks::KeyInfo, 0) < 0) {
            // Null when gnutls_privkey_init itself failed. The certificates are not yet part of
            // the credentials here and have to be released one by one.
            if (key != nullptr) {
                gnutls_privkey_deinit(key);
            }
            for (unsigned int i = 0; i < count; ++i) {
                gnutls_pcert_deinit(&certs[i]);
            }
            error = "external key refused";
            return false;
        }
        // The credentials take over the certificates and the key.
        result = gnutls_certificate_set_key(credentials, nullptr, 0, certs, static_cast<int>(count), key);
        // When gnutls_certificate_set_key fails the caller still owns the key and the
        // certificates; after success, freeing them here would free them twice.
        if (result < 0) {
            gnutls_privkey_deinit(key);
            for (unsigned int i = 0; i < count; ++i) {
                gnutls_pcert_deinit(&certs[i]);
            }
            error = std::string("credentials: ") + gnutls_strerror(result);
            return false;
        }
        return true;
    }

    std::string m_mark;
};

// The caller owns the session it gets. On failure it gets null with the reason in error, and the
// half-built session is deleted here.
fwk::cTlsSession* cTlsSessionSM::TlsSessionFactory(int fd, bool server, const Params& params, std::string& error) {
    auto* session = new cTlsSessionSM(server, params);
    if (!session->Init(fd, error)) {
        delete session;
        return nullptr;
    }
    return session;
}

cTlsSessionSM::cTlsSessionSM(bool server, const Params& params) : m_server(server), m_params(params) {}

// This body runs before the members go, so the GnuTLS session is gone before m_credentials gives
// up its share. The descriptor is not closed here.
cTlsSessionSM::~cTlsSessionSM() {
    if (m_session != nullptr) {
        gnutls_deinit(m_session);
    }
}

bool cTlsSessionSM::Init(int fd, std::string& error) {
    // The log function and level belong to the whole process: each new session sets them for the
    // others too. kMaxLogLevel caps what the parameters ask for.
    gnutls_global_set_log_function(LogToTrace);
    gnutls_global_set_log_level(std::min(m_params.logLevel, kMaxLogLevel));
    // The configured text never takes effect; kPriority is used either way. It is traced when it
    // differs, as "NORMAL" does, and passes silently when empty or equal to kPriority without its
    // ":%SAFE_RENEGOTIATION" ending.
    if (!m_params.priority.empty() && m_params.priority + ":%SAFE_RENEGOTIATION" != kPriority) {
        FWK_TRACE("TLS", "002", 0, "priority ignored, the box speaks one suite", m_params.priority);
    }

    int result = gnutls_init(&m_session, (m_server ? GNUTLS_SERVER : GNUTLS_CLIENT) | GNUTLS_NONBLOCK | GNUTLS_NO_TICKETS);
    if (result < 0) {
        m_session = nullptr;
        error = gnutls_strerror(result);
        return false;
    }
    // The one suite's priority, read once for every session of the process.
    static const std::pair<gnutls_priority_t, int> priority = [] {
        gnutls_priority_t read = nullptr;
        const int code = gnutls_priority_init(&read, kPriority, nullptr);
        return std::make_pair(code < 0 ? nullptr : read, code);
    }();
    // The parse runs once and its code is kept with the pointer, so if it fails, each later
    // session fails with the same error.
    result = priority.second < 0 ? priority.second : gnutls_priority_set(m_session, priority.first);
    if (result < 0) {
        error = std::string("priority: ") + gnutls_strerror(result);
        return false;
    }
    // Looked up for every session, which is how a changed file takes effect without a restart.
    m_credentials = cSharedCredentials::For(m_params.credentialsFile, error);
    if (!m_credentials) {
        return false;
    }
    result = gnutls_credentials_set(m_session, GNUTLS_CRD_CERTIFICATE, m_credentials->credentials);
    if (result < 0) {
        error = std::string("credentials: ") + gnutls_strerror(result);
        return false;
    }
    if (m_server) {
        // Makes a client without a certificate fail the handshake; a mere request would let it
        // through.
        gnutls_certificate_server_set_request(m_session, GNUTLS_CERT_REQUIRE);
    }
    gnutls_session_set_verify_function(m_session, cTlsCallbacks::VerifyPeer);
    gnutls_session_set_keylog_function(m_session, NoKeyLog);
    // VerifyPeer gets its object back from this pointer, so it has to be set before the first
    // handshake call.
    gnutls_session_set_ptr(m_session, this);
    // GnuTLS sends on the descriptor itself and reads through the session's buffer.
    m_fd = fd;
    gnutls_transport_set_int(m_session, fd);
    // The receive pointer becomes this session, for Pull and PullTimeout, while the send pointer
    // stays the descriptor that GnuTLS's own send function expects.
    gnutls_transport_set_ptr2(m_session, this, reinterpret_cast<gnutls_transport_ptr_t>(static_cast<std::intptr_t>(fd)));
    gnutls_transport_set_pull_function(m_session, cTlsCallbacks::Pull);
    // GnuTLS's own wait function would take the receive pointer for a descriptor, so a custom pull
    // function needs this one beside it.
    gnutls_transport_set_pull_timeout_function(m_session, cTlsCallbacks::PullTimeout);
    return true;
}

// Serves GnuTLS's many small reads from one large recv. If recv brings 300 bytes and GnuTLS asks
// for a 5-byte record header, m_receivedStart moves to 5 and the next 295 bytes come without a
// system call. Once start and end meet, the socket is asked again.
long cTlsSessionSM::Pull(void* data, std::size_t size) {
    if (m_receivedStart == m_receivedEnd) {
        // The last read left the socket empty: another would only hear EAGAIN. The
        // socket's watch is level-triggered, so bytes that arrive meanwhile wake the loop.
        if (m_socketDrained) {
            // The flag answers one call only; the next one goes to the socket again.
            m_socketDrained = false;
            gnutls_transport_set_errno(m_session, EAGAIN);
            return -1;
        }
        if (m_received.empty()) {
            m_received.resize(kReadAhead);
        }
        const ssize_t got = ::recv(m_fd, m_received.data(), m_received.size(), 0);
        if (got <= 0) {
            // GnuTLS takes the error from the session and not from errno. A result of 0 is the
            // peer's close and carries no error.
            gnutls_transport_set_errno(m_session, got < 0 ? errno : 0);
            return got;
        }
        m_receivedStart = 0;
        m_receivedEnd = static_cast<std::size_t>(got);
        // A recv that filled less than the buffer took all there was. One that filled it exactly
        // may have left more behind, so the flag stays false.
        m_socketDrained = m_receivedEnd < m_received.size();
    }
    const std::size_t taken = std::min(size, m_receivedEnd - m_receivedStart);
    std::copy_n(m_received.data() + m_receivedStart, taken, static_cast<unsigned char*>(data));
    m_receivedStart += taken;
    return static_cast<ssize_t>(taken);
}

// Bytes in the read-ahead count as readable; poll alone would not see them and could wait for data
// that is already here. Like poll, it gives 0 when the time is up.
int cTlsSessionSM::PullTimeout(unsigned int ms) {
    if (m_receivedStart != m_receivedEnd) {
        return 1;
    }
    pollfd wait{m_fd, POLLIN, 0};
    return ::poll(&wait, 1, static_cast<int>(ms));
}

// Returns 1 when the session is up, kWouldBlock when it must be called again once the socket is
// ready, and kFailed with a text in error.
long cTlsSessionSM::Handshake(std::string& error) {
    if (m_protocol == nullptr) {
        error = "no TLS key operations";
        return kFailed;
    }
    // Handshake is entered again after every kWouldBlock, but the random number has to be set
    // once, before the first gnutls_handshake.
    if (!m_randomSet) {
        fwk::cData random;
        if (!m_protocol->GetRandomNumber(random, kRandomSize) || random.Size() != kRandomSize) {
            error = "no random number";
            return kFailed;
        }
        const gnutls_datum_t datum{const_cast<unsigned char*>(random.Data()), kRandomSize};
        gnutls_handshake_set_random(m_session, &datum);
        m_randomSet = true;
    }
    for (;;) {
        cTlsSessionSM* const outer = cTlsCallbacks::s_handshaking;
        cTlsCallbacks::s_handshaking = this;
        const int result = gnutls_handshake(m_session);
        cTlsCallbacks::s_handshaking = outer;
        if (result == GNUTLS_E_SUCCESS) {
            m_socketDrained = false; // the first read of the session asks the socket
            return 1;
        }
        if (result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED) {
            return kWouldBlock;
        }
        if (gnutls_error_is_fatal(result) == 0) {
            continue; // a warning alert: the handshake goes on
        }
        // The text from VerifyPeer is the more exact one, such as "peer certificate refused",
        // where GnuTLS only knows that a check failed.
        error = m_authError.empty() ? gnutls_strerror(result) : m_authError;
        if (!m_authError.empty() || IsAuthenticationError(result)) {
            m_protocol->OnTlsAuthenticationError(error);
        }
        return kFailed;
    }
}

// Gives the number of plaintext bytes, 0 when the peer has closed, kWouldBlock when there is
// nothing to read now, or kFailed.
long cTlsSessionSM::Read(void* buffer, std::size_t size, std::string& error) {
    // Everything read is handled and the socket is empty: asking GnuTLS again would
    // only reach Pull's EAGAIN, after GnuTLS has set up a record buffer for it.
    if (m_socketDrained && !HasPending()) {
        m_socketDrained = false;
        return kWouldBlock;
    }
    for (;;) {
        const ssize_t result = gnutls_record_recv(m_session, buffer, size);
        if (result >= 0) {
            return static_cast<long>(result);
        }
        if (result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED) {
            return kWouldBlock;
        }
        if (result == GNUTLS_E_PREMATURE_TERMINATION) {
            return 0; // the peer closed without telling the TLS layer
        }
        // GnuTLS rates this code as not fatal, so it has to be caught before the test below, which
        // would simply read on.
        if (result == GNUTLS_E_REHANDSHAKE) {
            error = "renegotiation refused";
            return kFailed;
        }
        if (gnutls_error_is_fatal(static_cast<int>(result)) == 0) {
            continue;
        }
        error = gnutls_strerror(static_cast<int>(result));
        return kFailed;
    }
}

// The result may be less than size, since one call sends at most one record; the caller sends the
// rest with another call. After kWouldBlock the next call's buffer is not looked at: if 100 bytes
// blocked, that call finishes them and returns their count, so the caller must come back with the
// same data.
long cTlsSessionSM::Write(const void* buffer, std::size_t size, std::string& error) {
    // After a send that blocked GnuTLS wants the same call again, or an empty one.
    const ssize_t result =
        m_sendPending ? gnutls_record_send(m_session, nullptr, 0) : gnutls_record_send(m_session, buffer, size);
    if (result == GNUTLS_E_AGAIN || result == GNUTLS_E_INTERRUPTED) {
        m_sendPending = true;
        return kWouldBlock;
    }
    m_sendPending = false;
    if (result < 0) {
        error = gnutls_strerror(static_cast<int>(result));
        return kFailed;
    }
    return static_cast<long>(result);
}

// Tells which way GnuTLS was blocked, so it has a meaning after a call returned kWouldBlock: true
// to wait until the socket can be written, false until it can be read.
bool cTlsSessionSM::WantsWrite() const { return gnutls_record_get_direction(m_session) == 1; }

// Looks at both places where data can wait: undecrypted bytes in the read-ahead and plaintext
// inside GnuTLS. The socket's watch sees neither, so a caller that stops reading while this is
// true may not be woken again.
bool cTlsSessionSM::HasPending() const {
    return m_receivedStart != m_receivedEnd || gnutls_record_check_pending(m_session) > 0;
}

// Sends the closing alert but does not wait for the peer's, so the caller is not held up by a
// silent peer.
void cTlsSessionSM::Bye() { gnutls_bye(m_session, GNUTLS_SHUT_WR); }

} // namespace protocols
