// The certificate check request holds at most 16 certificates, whatever it is given
// or reads.
#include "fwk/cObjectFactory.h"
#include "fwktest/Bytes.h"
#include "secureio/ccCertificateVerify.h"

#include <gtest/gtest.h>

#include <string>

namespace {

fwk::cData Cert(int n) {
    return fwk::cData(std::string("cert") + std::to_string(n));
}

// The byte form of a request whose count field says `count` and which carries `sent`
// one-byte certificates.
fwk::cSerializeBuffer Bytes(unsigned count, unsigned sent) {
    fwk::cSerializeBuffer buffer;
    buffer.WriteInt<unsigned short>(1);
    fwk::s_string("EMT").Serialize(buffer);
    // The cast keeps the low 16 bits, so 65535 is the largest count a test can ask for; 65536
    // would go out as 0.
    fwk::s_basic_int<unsigned short>(static_cast<unsigned short>(count)).Serialize(buffer);
    for (unsigned i = 0; i < sent; ++i) {
        fwk::s_data(fwk::cData(std::string(1, static_cast<char>('a' + i)))).Serialize(buffer);
    }
    return buffer;
}

TEST(CertificateVerify, AddingASeventeenthFailsAndKeepsTheSixteen) {
    secureIO::ccCertificateVerify request;
    for (int i = 0; i < 16; ++i) {
        EXPECT_TRUE(request.AddCert(Cert(i))) << i;
    }
    // Taken before the seventeenth add, so the comparison below shows that the refused certificate
    // changed nothing in the byte form.
    const std::string full = fwktest::HexOf(request);
    EXPECT_FALSE(request.AddCert(Cert(16)));
    EXPECT_EQ(request.GetCertCount(), 16);
    EXPECT_EQ(fwktest::HexOf(request), full);
    ASSERT_EQ(request.GetCerts().size(), 16u);
    EXPECT_EQ(request.GetCerts().back(), Cert(15));
    EXPECT_EQ(request.ToString(""), "role=, certCount=16");

    secureIO::ccCertificateVerify back;
    fwk::cSerializeBuffer buffer = fwktest::FromHex(full);
    ASSERT_TRUE(back.Deserialize(buffer));
    EXPECT_EQ(back.GetCerts(), request.GetCerts());
}

TEST(CertificateVerify, ACountAboveSixteenIsRefusedBeforeAnySlotIsWritten) {
    secureIO::ccCertificateVerify request;
    // One certificate is in place first, so that a refused read which had already changed the
    // count or the first slot would show.
    request.AddCert(Cert(0));
    // 17 is the first count above the limit and 65535 the largest the field can hold. 17
    // certificates really follow, so the count of 17 cannot be refused for lack of data.
    for (unsigned count : {17u, 65535u}) {
        fwk::cSerializeBuffer buffer = Bytes(count, 17);
        EXPECT_FALSE(request.Deserialize(buffer)) << count;
        EXPECT_EQ(request.GetCertCount(), 1);
        EXPECT_EQ(request.GetCerts().front(), Cert(0));
    }
    // Through the factory the whole object is refused.
    fwk::cSerializeBuffer tagged;
    fwk::s_string("ccCertificateVerify").Serialize(tagged);
    fwk::cSerializeBuffer body = Bytes(17, 17);
    // The factory form is the class name, the length of the body and then the body itself.
    tagged.WriteInt(static_cast<unsigned>(body.Size()));
    tagged.Write(body.Data(), body.Size());
    EXPECT_EQ(fwk::cObjectFactory::Deserialize(tagged), nullptr);
}

TEST(CertificateVerify, ACountOfSixteenFillsEverySlot) {
    secureIO::ccCertificateVerify request;
    fwk::cSerializeBuffer buffer = Bytes(16, 16);
    ASSERT_TRUE(request.Deserialize(buffer));
    EXPECT_EQ(request.GetCertCount(), 16);
    // The sixteenth certificate has index 15, and 'a' + 15 is 'p'.
    EXPECT_EQ(request.GetCerts().back(), fwk::cData(std::string("p")));
    EXPECT_EQ(buffer.Remaining(), 0u);
}

TEST(CertificateVerify, AFormCutInsideTheSecondCertificateStillReads) {
    secureIO::ccCertificateVerify request;
    // Each one-byte certificate takes 7 bytes in this form, so cutting 8 removes the third whole
    // and the only content byte of the second.
    fwk::cSerializeBuffer whole = Bytes(3, 3);
    // Drop the last certificate and the last byte of the second.
    fwk::cSerializeBuffer cut(whole.Data(), whole.Size() - 8);
    ASSERT_TRUE(request.Deserialize(cut));
    // The count is the one the field announced, although just the first certificate arrived whole.
    EXPECT_EQ(request.GetCertCount(), 3);
    EXPECT_EQ(request.GetRole(), "EMT");
    EXPECT_EQ(request.GetCerts().front(), fwk::cData(std::string("a")));
    EXPECT_EQ(request.ToString(""), "role=EMT, certCount=3");
}

} // namespace
