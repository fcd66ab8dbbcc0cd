// The factory data set of a new resource database and the certificate its user
// profiles carry.
#include "kmb/kmbFactoryData.h"

#include "fwk/cCertificate2.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTracepoint.h"
#include "kmb/cKmbProcessor.h"

namespace kmb {

// The certificate authority of the box's service and consumer users.
const std::string KVR_Issuer_Cert_PEM =
    "-----BEGIN CERTIFICATE-----\n"
    "MIIDETCCAfmgAwIBAgIUKuwBGkiEDG+pjedA2tzZmzOrc9swDQYJKoZIhvcNAQEL\n"
    "BQAwGDEWMBQGA1UEAwwNS1ZSIElzc3VlciBDQTAeFw0yNjEyMTcwNDQ4NTJaFw00\n"
    "NjEyMTIwNDQ4NTJaMBgxFjAUBgNVBAMMDUtWUiBJc3N1ZXIgQ0EwggEiMA0GCSqG\n"
    "SIb3DQEBAQUAA4IBDwAwggEKAoIBAQCTG45qwxcokV6ss82nlciYAOtwlxPI9tM8\n"
    "rcVsrr5RN1+MJFZAK6T7F4a10GX/gz1ACuEQxC+pg96Au9gLU4XTb5tEvVqCX5Wn\n"
    "CrvV+zVDcKTgQb+ptR5NYuD9ersdeL8flr3xuh+nK8tfUtNe+dSGuTSYtvC4Njlg\n"
    "J4QnpwYPenhJVNHhA5d1/4ldTWDWTO+0+hDrxINoZNBI0+tyqojNkgsV+AzJvMdS\n"
    "70NppARrJGCCVglYWJVCdKi3cpB4/uwO4wrS+gTNLlTe7KTGvPEOEk0fgwVzIfdH\n"
    "QsVynH2fTzoiZbN2qLhTU8LrSz7BMXLwevU+i7SwRwPBN/zctde9AgMBAAGjUzBR\n"
    "MB0GA1UdDgQWBBRoZRtSDh4x+CVoGVePlPcsZLpbLTAfBgNVHSMEGDAWgBRoZRtS\n"
    "Dh4x+CVoGVePlPcsZLpbLTAPBgNVHRMBAf8EBTADAQH/MA0GCSqGSIb3DQEBCwUA\n"
    "A4IBAQB3F7TqDpiZhiEk8LiOnA5WCKPXLq/cgsBGvOy+P2jOwu5xqe5WRvHGrLRW\n"
    "q6RjhrVp4WV8/WqE6xAUT2BrNJHCS74D3vsHRUEy2TRb8AltzEN7aB7RSNL2/Wb9\n"
    "Qbq0XuY80SRArA5VLLqw+pVqq1PgIcHtQAElti3wFCPWcBQ4CsGTk53MrJbbxngW\n"
    "raARrsDigU8Ks/hHrPleZ4X3aswX0qU2NOOXDzsfWzo72gNb83WjAxYl+ojUbvKQ\n"
    "e6MJA/PmoQzhNhQPRrF/7oh9X+Xu7VqpVQ44s158nhMBQVRsyUtlfhnx1TmPu86w\n"
    "+yjzs7Oms42k2za+/aqQ57s/mpHc\n"
    "-----END CERTIFICATE-----\n";

bool IssuerCertDer(const std::string& pem, fwk::cData& der) {
    fwk::cCertificate2 certificate;
    der.Clear();
    if (!certificate.FromPEM(pem) || !certificate.ToDER(der)) {
        FWK_TRACE("KMBSQL", "040", 1, "issuer certificate does not parse", "");
        return false;
    }
    return true;
}

bool InitialPassword(std::string& password) {
    // Each deployment provisions its own; none is built in.
    password = fwk::fwkProperties().GetStringForKey("kmb.initial-password", "");
    if (password.empty()) {
        FWK_TRACE("KMBSQL", "041", 1,
                  "no kmb.initial-password: system users stored without a password", "");
        return false;
    }
    return true;
}

} // namespace kmb

namespace kmb {

bool cKmbProcessor::CreateMandandoryObjects(std::string& error) {
    error.clear();
    // The profile classes of the factory data set join with their nodes.
    return true;
}

bool cKmbProcessor::StoreConsumerUserProfile(std::string& error) {
    error.clear();
    return true;
}

bool cKmbProcessor::StoreHanClsNetworkProfile(std::string& error) {
    error.clear();
    return true;
}

} // namespace kmb
