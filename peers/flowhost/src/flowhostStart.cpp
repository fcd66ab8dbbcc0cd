// The start and stop of the host: its clients, the processor and its database, and the
// hand-over of the stored profiles.
#include "cFlowhostService.h"

#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cPropertyList.h"
#include "fwk/cSHA_256.h"
#include "fwk/cSerializeBuffer.h"
#include "fwk/cTracepoint.h"
#include "syskit/sysk.h"

#include <fstream>

namespace flowhost {

namespace {
// The database key: 32 random bytes.
constexpr std::size_t kKeySize = 32;
} // namespace

bool cFlowhostService::Init(const std::string& name, unsigned short port) {
    if (!cScmService::Init(name, port)) {
        return false;
    }
    m_rights.Load(kmb::cKmbRights::BoxFile());
    m_crypt.Start();
    m_switch.Start();
    m_access.Start();
    m_han.Start();
    m_log.Start();
    m_link.Start();
    m_update.Start();
    m_scm.Start();
    m_processor = new kmb::cKmbProcessor(this);
    std::string error;
    // A new database takes the profiles of the defaults file; a missing file adds none.
    if (!m_processor->Start(
            fwk::fwkProperties().GetStringForKey("flowhost.defaults-file",
                                                 sysk::GetSystemDir(2) + "/kmb-defaults.xml"),
            error)) {
        FWK_TRACE("FLOWHOST", "001", 1, "processor start failed, error=" + error, "");
        return false;
    }
    m_started = true;
    FWK_TRACE("FLOWHOST", "000", 2, "processor started", m_processor->GetFileName());
    // What this host keeps itself learns the stored profiles now; each service when
    // its connection comes up.
    HandOver({&kmb::cKmbProcessor::RequestUsers, &kmb::cKmbProcessor::RequestClsSessions});
    return true;
}

void cFlowhostService::HandOver(
    std::initializer_list<bool (kmb::cKmbProcessor::*)(std::string&)> requests) {
    if (!m_started) {
        return;
    }
    for (auto request : requests) {
        std::string error;
        // A kind of profile that is not stored is no failure of the host.
        if (!(m_processor->*request)(error)) {
            FWK_TRACE("FLOWHOST", "003", 0, "stored profiles not handed over, error=" + error, "");
        }
    }
}

void cFlowhostService::DeInit() {
    if (m_processor != nullptr) {
        // The operator's factory default: the database goes with this stop.
        m_processor->Stop(fwk::fwkProperties().GetStringForKey("flowhost.factory-default", "") ==
                          "true");
        m_processor->Release();
        m_processor = nullptr;
        m_started = false;
    }
    m_scm.Stop();
    m_update.Stop();
    m_link.Stop();
    m_log.Stop();
    m_han.Stop();
    m_access.Stop();
    m_switch.Stop();
    m_crypt.Stop();
    cScmService::DeInit();
}

bool cFlowhostService::LoadOrMakeKey(fwk::cData& key, std::string& error) {
    const std::string path = fwk::fwkProperties().GetStringForKey(
        "flowhost.key-file", sysk::GetSystemDir(3) + "/flowhost.dbkey");
    if (fwk::cFile::Exists(path)) {
        if (!fwk::cFile::ReadAll(path, key) || key.Size() != kKeySize) {
            error = "database key file unreadable";
            return false;
        }
        return true;
    }
    unsigned char bytes[kKeySize];
    std::ifstream random("/dev/urandom", std::ios::binary);
    if (!random.read(reinterpret_cast<char*>(bytes), sizeof bytes) ||
        !fwk::cFile::WriteAtomic(path, bytes, sizeof bytes, 0600)) {
        error = "database key cannot be made";
        return false;
    }
    key.Assign(bytes, sizeof bytes);
    return true;
}

bool cFlowhostService::GetDatabaseKey(cMeterflow* /*processor*/, fwk::cData& key,
                                      std::string& error) {
    return LoadOrMakeKey(key, error);
}

void cFlowhostService::ReportProgress(cMeterflow* /*processor*/, const std::string& phase,
                                      unsigned percent) {
    FWK_TRACE("FLOWHOST", "004", 0, "database " + phase + " " + std::to_string(percent) + "%", "");
}

// An old row holds an object in the factory's byte form: it is taken only when its
// digest (where it has one) matches and it decodes, and it is written anew.
bool cFlowhostService::ConvertStoredContent(const std::string& /*tag*/, fwk::cData& content,
                                            fwk::cData& signature, fwk::cData& newContent,
                                            std::string& error) {
    error.clear();
    fwk::cData digest;
    if (signature.Size() != 0 &&
        (!fwk::cSHA_256().GetHash(content, digest) || digest != signature)) {
        error = "stored content does not match its signature";
        return false;
    }
    fwk::cSerializeBuffer old(content.Data(), content.Size());
    fwk::ISerialize* object = fwk::cObjectFactory::Deserialize(old);
    if (object == nullptr) {
        error = "stored content does not decode";
        return false;
    }
    fwk::cSerializeBuffer fresh;
    if (fwk::cObjectFactory::Serialize(*object, fresh)) {
        newContent.Assign(fresh.Data(), fresh.Size());
    } else {
        error = "stored content does not encode";
    }
    object->Release();
    return error.empty();
}

} // namespace flowhost
