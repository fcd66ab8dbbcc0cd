// The relay status, configuration, switch-table and magnetic-sensor payloads, and
// every payload type made through the object factory by its type name.
#include "TestSupport.h"

#include "switchio/ccMagneticSensorStatusResponse.h"
#include "switchio/ccRelaisConfigChanged.h"
#include "switchio/ccRelaisConfigResponse.h"
#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"
#include "switchio/ccRelaisSwitchStatusRequest.h"
#include "switchio/ccRelaisSwitchStatusResponse.h"
#include "switchio/ccRelaisSwtChanged.h"

#include "fwk/GC.h"
#include "fwk/cObjectFactory.h"
#include "fwk/cPropertyList.h"
#include "fwktest/Bytes.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

using namespace switchIO;
using switchtest::TraceLog;

namespace {

// Plain integers keep the expected lists short and are printed readably when a comparison fails.
std::vector<int> NamesOf(const ccRelaisSwitchStatusRequest& request) {
    std::vector<int> names;
    for (int i = 0; i < request.getRelaisNameCount(); ++i) {
        names.push_back(request.getRelaisName(i));
    }
    return names;
}

TEST(StatusRequest, NamesTravelAsWholeIntegersInOrder) {
    ccRelaisSwitchStatusRequest request;
    EXPECT_EQ(request.ToString("SI"), "ccRelaisSwitchStatusRequest:");
    // An empty request is its version mark followed by a one-byte count of 0 with a mark of its
    // own.
    EXPECT_EQ(fwktest::HexOf(request), "01 00 01 00 00");

    request.setRelaisName(board::relay_s1);
    request.setRelaisName(board::power_4);
    request.setRelaisName(board::power_w);
    // After the count 03 each name takes six bytes: the mark 01 00 and a four-byte number, lowest
    // byte first. The values are 0 for relay_s1, 5 for power_4 and 7 for power_w.
    EXPECT_EQ(fwktest::HexOf(request),
              "01 00 01 00 03 01 00 00 00 00 00 01 00 05 00 00 00 01 00 07 00 00 00");
    EXPECT_EQ(request.ToString("SI"),
              "ccRelaisSwitchStatusRequest: RelaisName=relay_s1 RelaisName=power_4 "
              "RelaisName=power_w");
    EXPECT_EQ(request.ToString(""),
              "typeinfo=ccRelaisSwitchStatusRequest RelaisName=relay_s1 RelaisName=power_4 "
              "RelaisName=power_w");

    ccRelaisSwitchStatusRequest back;
    fwk::cSerializeBuffer buffer = fwktest::FromHex(fwktest::HexOf(request));
    ASSERT_TRUE(back.Deserialize(buffer));
    EXPECT_EQ(NamesOf(back), (std::vector<int>{0, 5, 7}));
    // Three names have the indices 0 to 2. Index 3 is past the end and gives relay_none instead of
    // failing.
    EXPECT_EQ(back.getRelaisName(3), board::relay_none);
}

TEST(StatusRequest, CutFormsAddNothingAndOtherVersionsTrace) {
    ccRelaisSwitchStatusRequest request;
    request.setRelaisName(board::relay_w1);
    request.setRelaisName(board::relay_w2);
    fwk::cSerializeBuffer whole;
    request.Serialize(whole);
    // Tries every proper prefix. The form has 5 bytes for version and count plus 6 for each of two
    // names, 17 in all, so the cuts run from 0 to 16. Even a cut inside the second name must leave
    // no trace of the first, so names may be taken over only after all have been read.
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        ccRelaisSwitchStatusRequest cut;
        fwk::cSerializeBuffer buffer(whole.Data(), size);
        EXPECT_FALSE(cut.Deserialize(buffer)) << "cut at " << size;
        EXPECT_EQ(cut.getRelaisNameCount(), 0);
    }

    TraceLog traces;
    ccRelaisSwitchStatusRequest other;
    fwk::cSerializeBuffer version2 = fwktest::FromHex("02 00 01 00 00");
    EXPECT_FALSE(other.Deserialize(version2));
    EXPECT_TRUE(
        TraceLog::Has("SWITCHIO 103 1 ccRelaisSwitchStatusReqest::Deserialize invalid version 2"));

    // A name outside the relay table is shown as the table's unknown text.
    other.setRelaisName(static_cast<board::_RelaisNameEnum>(12));
    EXPECT_EQ(other.ToString("SI"), "ccRelaisSwitchStatusRequest: RelaisName=unknown");
}

TEST(StatusRequest, MoreNamesThanTheCountCarriesAreRefused) {
    TraceLog traces;
    ccRelaisSwitchStatusRequest request;
    // The count travels in a single byte, and 127 is the limit set for it. The call after the loop
    // must be refused and leave the number of names unchanged.
    for (int i = 0; i < ccRelaisSwitchStatusRequest::MaxRelaisNames; ++i) {
        ASSERT_TRUE(request.setRelaisName(board::relay_s1));
    }
    EXPECT_FALSE(request.setRelaisName(board::relay_s2));
    EXPECT_EQ(request.getRelaisNameCount(), 127);
    EXPECT_TRUE(TraceLog::HasId("SWITCHIO", "114"));

    fwk::cSerializeBuffer form;
    ASSERT_TRUE(request.Serialize(form));
    form.Reset();
    // Reading does not apply the limit of setRelaisName to the total, so 127 names held and 127
    // read make 254.
    ASSERT_TRUE(request.Deserialize(form)); // appends: now 254 names
    fwk::cSerializeBuffer refused;
    EXPECT_FALSE(request.Serialize(refused));
    // An empty buffer shows that the limit is checked before anything is written, the version mark
    // included.
    EXPECT_EQ(refused.Size(), 0u);
}

TEST(StatusResponse, CarriesCopiesOfStatusesWithTheirRegisters) {
    switchtest::ManualClock clock;
    RelayStatus first(board::relay_s1);
    // Priority 2 is what the test looks for after the round trip, and the key by which the state
    // is removed again further down.
    auto* state = new RelaySwitchState(command_on);
    state->SetPriority(2);
    first.SetRelaySwitchState(state);
    RelayStatus second(board::relay_w2);

    ccRelaisSwitchStatusResponse response;
    response.AddRelayStatus(first);
    response.AddRelayStatus(second);
    // Taking the state out of the original after it was added proves that the response holds its
    // own copy. If they shared the state, the priority 2 expected after reading would be gone.
    first.RemoveSwitchState(static_cast<signed char>(2));
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(response.Serialize(buffer));

    buffer.Reset();
    ccRelaisSwitchStatusResponse back;
    ASSERT_TRUE(back.Deserialize(buffer));
    ASSERT_EQ(back.GetRelayStatusCount(), 2);
    EXPECT_EQ(back.GetRelayStatusList().front().GetActualActiveState()->GetPriority(), 2);
    EXPECT_EQ(back.GetRelayStatusList().back().GetRelayName(), board::relay_w2);
    // The 0 after the type name is the number of relay_s1, the first status added.
    EXPECT_EQ(back.ToString("SI").rfind("ccRelaisSwitchStatusResponse: 0 Actual State: ", 0), 0u);

    // The second status cut short: the first stays.
    fwk::cSerializeBuffer cut(buffer.Data(), buffer.Size() - 1);
    ccRelaisSwitchStatusResponse partial;
    // Unlike the status request, this reader keeps what it read before the failure, so a caller
    // must look at the result before using the list.
    EXPECT_FALSE(partial.Deserialize(cut));
    EXPECT_EQ(partial.GetRelayStatusCount(), 1);

    // A count far beyond the bytes present reads what is there and stops.
    fwk::cSerializeBuffer huge = fwktest::FromHex("01 00 01 00 FF FF FF 7F");
    EXPECT_FALSE(partial.Deserialize(huge));
}

// Takes the relay numbers from 0 upwards, so ConfigOf(4) holds the four switching relays that the
// byte form demands and ConfigOf(3) is one short.
RelayMgrConfig ConfigOf(int relays) {
    RelayMgrConfig config;
    for (int relay = 0; relay < relays; ++relay) {
        RelayConfig one;
        one.SetRelayName(static_cast<board::_RelaisNameEnum>(relay));
        config.SetRelayConfig(one.GetRelayName(), one);
    }
    return config;
}

TEST(ConfigMessages, FourRelaysTravelAndThreeDoNot) {
    ccRelaisConfigChanged changed;
    changed.SetRelayMgrConfig(ConfigOf(4));
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(changed.Serialize(buffer));
    buffer.Reset();
    ccRelaisConfigResponse response;
    ASSERT_TRUE(response.Deserialize(buffer)) << "both messages share one form";
    EXPECT_EQ(response.GetRelayMgrConfig().GetRelayConfigCount(), 4);
    EXPECT_EQ(response.ToString("SI").rfind("ccRelaisConfigResponse: startupSwitchDelay", 0), 0u);
    // The 26 characters end just after the bracket. This message encloses the configuration in
    // brackets, and the response above does not.
    EXPECT_EQ(changed.ToString("SI").substr(0, 26), "ccRelaisConfigChanged: [ s");

    ccRelaisConfigChanged three;
    three.SetRelayMgrConfig(ConfigOf(3));
    fwk::cSerializeBuffer written;
    EXPECT_FALSE(three.Serialize(written));

    // A form whose configuration announces three relays.
    fwk::cSerializeBuffer form;
    // Put together by hand because Serialize refuses three relays. The order is the message
    // version, the configuration version, delay range, use flag and count. No relay follows, since
    // the count alone decides the outcome.
    three.SerializeVersion(form);
    ConfigOf(3).SerializeVersion(form);
    fwk::s_basic_int<int>(0).Serialize(form);
    fwk::s_bool(false).Serialize(form);
    fwk::s_basic_int<int>(3).Serialize(form);
    ccRelaisConfigChanged changedBack;
    EXPECT_TRUE(changedBack.Deserialize(form));
    // Going back to the start lets the second type read the same bytes. The two types answer
    // differently to this form: true from the change message, false from the response.
    form.Reset();
    ccRelaisConfigResponse responseBack;
    EXPECT_FALSE(responseBack.Deserialize(form));
}

TEST(ConfigMessages, OtherVersionsTrace) {
    TraceLog traces;
    fwk::cSerializeBuffer version2 = fwktest::FromHex("02 00");
    ccRelaisConfigChanged changed;
    EXPECT_FALSE(changed.Deserialize(version2));
    // The first read has used up the mark, so the buffer is set back before the second type reads
    // it.
    version2.Reset();
    ccRelaisConfigResponse response;
    EXPECT_FALSE(response.Deserialize(version2));
    EXPECT_TRUE(
        TraceLog::Has("SWITCHIO 103 1 ccRelaisConfigChanged::Deserialize invalid version 2"));
    EXPECT_TRUE(
        TraceLog::Has("SWITCHIO 103 1 ccRelaisConfigResponse::Deserialize invalid version 2"));
}

// A profile fills every field, while a deletion carries only the id of the table. Both use the
// same type and byte form, so a receiver can tell them apart only by the empty fields.
TEST(SwitchTableMessage, ProfileAndDeletionRoundTrip) {
    fwk::s_swt_action action;
    action.type = "on";
    action.duration = "1h";
    action.minutes = "30";
    fwk::s_swt_switchhandler handler;
    handler.type = "relay_s1";
    handler.priority = "2";
    handler.actions.push_back(action);
    fwk::s_list_swt_switchhandler handlers;
    handlers.push_back(handler);

    ccRelaisSwtChanged profile;
    profile.SetId(fwk::s_string("swt-1"));
    profile.SetValidFrom("2026-01-01");
    profile.SetValidTo("2026-12-31");
    profile.SetSwitchHandlerList(handlers);
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(profile.Serialize(buffer));
    buffer.Reset();
    ccRelaisSwtChanged back;
    ASSERT_TRUE(back.Deserialize(buffer));
    EXPECT_EQ(back.ToString("SI"), profile.ToString("SI"));
    // The 74 characters reach up to the handler list, whose text is covered by the comparison with
    // the original above.
    EXPECT_EQ(back.ToString("SI").substr(0, 74),
              "ccRelaisSwtChanged: [ Id=swt-1, validFrom=2026-01-01, validTo=2026-12-31, ");
    ASSERT_EQ(back.GetSwitchHandlerList().size(), 1u);
    // Looks at the innermost value, two lists deep, because comparing texts would not reveal a
    // field that the text form leaves out.
    EXPECT_EQ(back.GetSwitchHandlerList().front().actions.front().minutes, "30");

    ccRelaisSwtChanged deletion;
    // The fields not set still travel, as empty strings and an empty list, since the reader
    // expects all four.
    deletion.SetId(fwk::s_string("swt-1"));
    fwk::cSerializeBuffer deleted;
    ASSERT_TRUE(deletion.Serialize(deleted));
    deleted.Reset();
    ccRelaisSwtChanged deletedBack;
    ASSERT_TRUE(deletedBack.Deserialize(deleted));
    EXPECT_EQ(deletedBack.GetId(), "swt-1");
    EXPECT_EQ(deletedBack.GetValidFrom(), "");
    EXPECT_TRUE(deletedBack.GetSwitchHandlerList().empty());
    EXPECT_EQ(deletedBack.ToString(""),
              "typeinfo=ccRelaisSwtChanged [ Id=swt-1, validFrom=, validTo=, listSwichtHandler= ]");

    TraceLog traces;
    fwk::cSerializeBuffer version2 = fwktest::FromHex("02 00");
    EXPECT_FALSE(deletedBack.Deserialize(version2));
    EXPECT_TRUE(TraceLog::Has("SWITCHIO 104 1 ccRelaisSwtChanged::Deserialize invalid version 2"));
}

// The property is shared by the whole process, so each test sets it anew and takes it away
// afterwards. The directory member is constructed before the constructor body runs and destroyed
// after the destructor body, so the property does not name a directory that is already gone.
class MagneticSensor : public testing::Test {
protected:
    MagneticSensor() { fwk::fwkProperties().SetStringForKey("board.dir", m_board.Path()); }
    ~MagneticSensor() override { fwk::fwkProperties().RemoveKey("board.dir"); }
    fwktest::TempDir m_board;
};

TEST_F(MagneticSensor, ValuesCarryTheirUnitsOrDashesWithoutASensor) {
    // The numbers are the three field values, the temperature and a last one that is 1 here and -1
    // further down, where no sensor is present.
    ASSERT_TRUE(board::WriteStateFile("magsensor", "12 -3 0 25 1"));
    ccMagneticSensorStatusResponse response;
    response.GetMagneticValuesFromSensor();
    response.SetFuseTripped(true);
    // The fuse flag follows the unit Grad without a separator. The SI form ends its parts with a
    // carriage return and line feed, the other form puts a space between them.
    EXPECT_EQ(response.ToString("SI"),
              "type=ccKmbMagSensor\r\nmap=bx=12 uT, by=-3 uT, bz=0 uT, temp=25 Gradtrue\r\n");
    EXPECT_EQ(response.ToString(""),
              "type=ccKmbMagSensor map=bx=12 uT, by=-3 uT, bz=0 uT, temp=25 Gradtrue");

    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(response.Serialize(buffer));
    buffer.Reset();
    ccMagneticSensorStatusResponse back;
    ASSERT_TRUE(back.Deserialize(buffer));
    EXPECT_EQ(back.ToString(""), response.ToString(""));
    EXPECT_TRUE(back.GetFuse());

    // The last number alone decides: with -1 every value becomes dashes, although the zeros would
    // be valid readings, as bz=0 uT above shows.
    ASSERT_TRUE(board::WriteStateFile("magsensor", "0 0 0 0 -1"));
    response.GetMagneticValuesFromSensor();
    EXPECT_EQ(response.GetValues().ToString(""), "bx=--, by=--, bz=--, temp=--");
}

TEST_F(MagneticSensor, OtherVersionReadsAsAnEmptyAnswer) {
    TraceLog traces;
    ccMagneticSensorStatusResponse response;
    fwk::cSerializeBuffer version2 = fwktest::FromHex("02 00 01 00 01 00 00");
    // This payload reports success for another version and stays empty, where the other messages
    // tested here return false. The trace is the only sign of the mismatch.
    EXPECT_TRUE(response.Deserialize(version2));
    EXPECT_TRUE(response.GetValues().empty());
    EXPECT_FALSE(response.GetFuse());
    EXPECT_TRUE(TraceLog::Has(
        "KMBOBJECT 903 1 ccMagneticSensorStatusResponse::Deserialize invalid version 2"));

    // With the right version but the form ending before the fuse flag, the read does fail.
    fwk::cSerializeBuffer noFlag = fwktest::FromHex("01 00 01 00 00 00");
    EXPECT_FALSE(response.Deserialize(noFlag));
}

class ByTypeName : public testing::TestWithParam<const char*> {};

TEST_P(ByTypeName, FactoryMakesTheTypeAndRebuildsItFromItsTaggedForm) {
    // Taken before the first object exists, so that the comparison at the end shows whether both
    // objects left the collector's count again.
    const std::size_t enrolled = fwk::GC::Count();
    fwk::ISerialize* object = fwk::cObjectFactory::CreateObject(GetParam());
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->TypeName(), GetParam());
    EXPECT_EQ(object->Version(), 1);
    EXPECT_TRUE(fwk::GC::Contains(object));

    // The relay manager configurations must hold four relays to be written.
    if (auto* changed = dynamic_cast<ccRelaisConfigChanged*>(object)) {
        changed->SetRelayMgrConfig(ConfigOf(4));
    } else if (auto* response = dynamic_cast<ccRelaisConfigResponse*>(object)) {
        response->SetRelayMgrConfig(ConfigOf(4));
    } else if (auto* config = dynamic_cast<RelayMgrConfig*>(object)) {
        *config = ConfigOf(4);
    }
    fwk::cSerializeBuffer buffer;
    // The factory's form also carries the type, which lets Deserialize choose the class without
    // being told.
    ASSERT_TRUE(fwk::cObjectFactory::Serialize(*object, buffer));
    buffer.Reset();
    fwk::ISerialize* rebuilt = fwk::cObjectFactory::Deserialize(buffer);
    ASSERT_NE(rebuilt, nullptr);
    EXPECT_EQ(rebuilt->TypeName(), GetParam());
    EXPECT_EQ(rebuilt->ToString("SI"), object->ToString("SI"));
    // The test holds both objects and must release each one, or the final count would be too high.
    rebuilt->Release();
    object->Release();
    EXPECT_EQ(fwk::GC::Count(), enrolled);
}

// A name works here only if its type is registered with the object factory. A new payload type
// that cannot be written in its default state also needs a branch in the test above.
INSTANTIATE_TEST_SUITE_P(Payloads, ByTypeName,
                         testing::Values("RelayStatus", "RelayConfig", "RelayMgrConfig",
                                         "ccRelaisSwitchCommand", "ccRelaisSwitchResponse",
                                         "ccRelaisSwitchStatusRequest",
                                         "ccRelaisSwitchStatusResponse", "ccRelaisConfigChanged",
                                         "ccRelaisConfigResponse", "ccRelaisSwtChanged",
                                         "ccMagneticSensorStatusResponse"));

TEST(RelayEnumerations, CarryTheirTypeNames) {
    EXPECT_EQ(RelayCommand(command_on).TypeName(), "RelayCommand");
    EXPECT_EQ(RelayName(board::relay_w1).TypeName(), "RelayName");
    // An enumeration wrapper uses the six-byte form that names have inside a status request: mark,
    // then the number 6 for power_s.
    EXPECT_EQ(fwktest::HexOf(RelayName(board::power_s)), "01 00 06 00 00 00");
}

} // namespace
