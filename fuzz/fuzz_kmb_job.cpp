// The HTTP resource job's reading of a POST body: any bytes are answered, and nothing
// is left behind. Every element the object factory knows may be the envelope's child.
#include "fwk/GC.h"
#include "fwk/cMessageSink.h"
#include "fwk/cService.h"
#include "fwk/s_list_iserialize.h"
#include "kmb/IKmbJobProtocol.h"
#include "kmb/IKmbTierProtocol.h"
#include "kmb/cKmbJob.h"
#include "kmb/cKmbTier.h"
#include "kmb/kmb.h"
#include "syskit/sysk.h"
#include "wirekit/cHttpBase.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

class cOwner : public fwk::cMessageSink, public IKmbJobProtocol, public IKmbTierProtocol {
public:
    explicit cOwner(fwk::cService* service) : fwk::cMessageSink(service, "owner") {}
    bool OnKmbObjectRequest(cKmbJob*, cHttpRequest*, fwk::s_list_iserialize* objects,
                            unsigned char) override {
        if (objects != nullptr) {
            objects->Release();
        }
        forwarded = true;
        return false; // answered by the job, as when the processor cannot be reached
    }
    bool OnKmbObjectRequestNext(cKmbJob*) override { return true; }
    bool OnKmbObjectRequestCancel(cKmbJob*) override { return true; }
    bool OnKmbObjectResponse(cKmbJob* job, bool success, unsigned short code,
                             const std::string& content, const std::string& type) override {
        tier->SendHttpResponse(job, success, code, content, type);
        return true;
    }
    bool OnKmbObjectValidate(cKmbJob*, xmlDoc*, std::string&) override { return true; }
    bool OnKmbSendHttpRequest(cKmbJob*, const fwk::s_uuid&, const std::string&,
                              const std::string&, const std::string&, std::string&,
                              const std::string&) override {
        return true;
    }
    void OnKmbHttpRequestResult(cKmbJob*, const fwk::s_uuid&, bool, const std::string&) override {}
    bool OnKmbTierResponse(cKmbTier*, bool, const std::string&, unsigned short, const std::string&,
                           const std::string&) override {
        answered = true;
        return true;
    }
    cKmbTier* tier = nullptr;
    bool forwarded = false;
    bool answered = false;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fwk::cService service;
    kmb::kmbInit();
    const std::size_t before = fwk::GC::Count();
    {
        cOwner owner(&service);
        cKmbTier tier(&owner);
        owner.tier = &tier;
        tier.SetEnvelopes("envelope-pux-in", "envelope-pux-out");
        tier.Start();
        auto* request = new cHttpRequest("POST", "/pux/kmb/cls", "HTTP/1.1");
        request->AddHeader("Device-ID", sysk::GetDeviceId());
        request->SetContent(std::string(reinterpret_cast<const char*>(data), size));
        tier.OnHttpRequest(request);
        request->Release();
        if (!owner.answered) {
            std::abort(); // every request gets an answer
        }
    }
    if (fwk::GC::Count() != before) {
        std::abort(); // a job, a request or an object was left behind
    }
    return 0;
}
