// The switch command and its answer: byte forms, their limits, readers that meet
// short or foreign input, and the text forms.
#include "TestSupport.h"

#include "switchio/ccRelaisSwitchCommand.h"
#include "switchio/ccRelaisSwitchResponse.h"

#include "fwk/GC.h"
#include "fwktest/Bytes.h"

#include <gtest/gtest.h>

#include <vector>

using switchIO::ccRelaisSwitchCommand;
using switchIO::ccRelaisSwitchResponse;
using switchtest::TraceLog;
using Command = ccRelaisSwitchCommand::SwitchCommand;
using Response = ccRelaisSwitchResponse::SwitchResponse;

namespace {

// The member order is also the order of the setters in NewCommand and of the values in the byte
// form, and the brace lists in the cases rely on it. Relay and command are plain ints so that a
// case can hold numbers no enum table knows, such as -5, 100 or 42.
struct CommandFields {
    int relay;
    int command;
    unsigned char priority;
    const char* duration;
    const char* delay;
    const char* profile;
    unsigned int percent;
    unsigned long long random;
};

// The result belongs to the caller until AddSwitchCommand takes it over; a caller that adds it to
// no message has to delete it, as the text test does through a unique_ptr. The casts let any
// number through unchecked, which the cases outside the tables need.
Command* NewCommand(const CommandFields& f) {
    auto* command = new Command();
    command->setRelaisName(static_cast<board::_RelaisNameEnum>(f.relay));
    command->setRelaisCommand(static_cast<switchIO::RelaisCommandEnum>(f.command));
    command->setPriority(f.priority);
    command->setDuration(f.duration);
    command->setActivationDelay(f.delay);
    command->setSwtProfileId(f.profile);
    command->setPowerPercent(f.percent);
    command->setForceRandom(f.random);
    return command;
}

// All eight fields of every command, in order.
std::vector<std::string> FieldsOf(const ccRelaisSwitchCommand& message) {
    // One line for each command, kept in list order, so comparing two results checks the number of
    // commands and their order as well as the values.
    std::vector<std::string> lines;
    for (auto it = message.GetSwitchCommandListIterator(); it != message.GetSwitchCommandListEnd();
         ++it) {
        const Command* c = *it;
        // The relay, command and priority go through std::to_string and so appear as numbers; a
        // priority streamed as an unsigned char would appear as a character.
        lines.push_back(std::to_string(c->getRelaisName()) + "|" +
                        std::to_string(c->getRelaisCommand()) + "|" +
                        std::to_string(c->getPriority()) + "|" + c->getDuration() + "|" +
                        c->getActivationDelay() + "|" + c->getSwtProfileId() + "|" +
                        c->getPowerPercentString() + "|" + std::to_string(c->getForceRandom()));
    }
    return lines;
}

struct CommandCase {
    const char* name;
    std::vector<CommandFields> commands;
};

// GoogleTest finds this overload by argument lookup and prints the case name in failures; without
// it the parameter would be dumped as raw bytes.
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class SwitchCommandRoundTrip : public testing::TestWithParam<CommandCase> {};

// Writes a message, reads it into a second one and also copies it, then compares all three through
// FieldsOf.
TEST_P(SwitchCommandRoundTrip, KeepsEveryFieldAndTheOrder) {
    // Taken before the message is created, so that the last check can tell whether releasing the
    // message brings the count back to its start.
    const std::size_t enrolled = fwk::GC::Count();
    auto* message = new ccRelaisSwitchCommand();
    for (const CommandFields& fields : GetParam().commands) {
        ASSERT_TRUE(message->AddSwitchCommand(NewCommand(fields)));
    }
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(message->Serialize(buffer));
    // The same buffer is first written and then read, so it has to go back to its start in
    // between.
    buffer.Reset();
    ccRelaisSwitchCommand back;
    ASSERT_TRUE(back.Deserialize(buffer));
    // Nothing may be left over: a reader that skipped a trailing value could still return true,
    // but it would leave bytes here.
    EXPECT_EQ(buffer.Remaining(), 0u);
    EXPECT_EQ(FieldsOf(back), FieldsOf(*message));
    // The temporary copy is destroyed at the end of this statement while the original lives on and
    // is released afterwards, so a copy that merely shared the command objects would have them
    // deleted twice.
    EXPECT_EQ(FieldsOf(ccRelaisSwitchCommand(*message)), FieldsOf(*message));
    message->Release();
    // The message read back is still alive at this point, so the check holds only while that stack
    // object and its commands add nothing to the count.
    EXPECT_EQ(fwk::GC::Count(), enrolled);
}

// The numbers are picked for their widths: 70000 does not fit 16 bits and 0x123456789 does not fit
// 32, so a field written too narrowly would come back changed. The values outside the tables show
// that -5, 100 and 255 survive as they are, with no check against the enums.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchCommandRoundTrip,
    testing::Values(
        CommandCase{"empty", {}}, CommandCase{"one_relay", {{2, 2, 3, "30m", "0s", "", 0, 0}}},
        CommandCase{"wide_numbers", {{6, 1, 4, "inf", "5m", "swt-1", 70000, 0x123456789ULL}}},
        CommandCase{"values_outside_the_tables", {{-5, 100, 255, "", "", "", 0, ~0ULL}}},
        CommandCase{"order_kept",
                    {{0, 1, 0, "1s", "", "", 0, 0},
                     {5, 2, 1, "2s", "1s", "p", 50, 7},
                     {3, 3, 2, "3s", "", "", 0, 0}}}),
    [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

// Pins the exact bytes, which a round trip cannot do because a matching mistake in writer and
// reader would cancel out.
TEST(SwitchCommandBytes, LayoutOfOneCommand) {
    ccRelaisSwitchCommand message;
    message.AddSwitchCommand(NewCommand({5, 2, 3, "1m", "", "x", 0x10000, 1ULL << 32}));
    // After the leading 01 00 of the message, each value has its own 01 00 in front. The count,
    // relay, command and priority take one byte each; a text is a four-byte length, low byte
    // first, and its characters, so "1m" gives 02 00 00 00 31 6D and an empty text just four zero
    // bytes. The percent 0x10000 becomes 00 00 01 00, and the eight-byte random value 1 << 32 has
    // its 01 in the fifth byte.
    EXPECT_EQ(fwktest::HexOf(message),
              "01 00 01 00 01 01 00 05 01 00 02 01 00 03 "
              "01 00 02 00 00 00 31 6D 01 00 00 00 00 00 01 00 01 00 00 00 78 "
              "01 00 00 00 01 00 01 00 00 00 00 00 01 00 00 00");
}

struct ReadCase {
    const char* name;
    const char* hex;
    bool ok;
    int commands;
};

void PrintTo(const ReadCase& c, std::ostream* out) {
    *out << c.name;
}

class SwitchCommandRead : public testing::TestWithParam<ReadCase> {};

TEST_P(SwitchCommandRead, ResultAndCommands) {
    ccRelaisSwitchCommand message;
    fwk::cSerializeBuffer buffer = fwktest::FromHex(GetParam().hex);
    // The result and the count are checked separately, because true does not imply that commands
    // were read: another version returns true with none, even where its count byte says 5.
    EXPECT_EQ(message.Deserialize(buffer), GetParam().ok);
    EXPECT_EQ(message.GetSwitchCommandCount(), GetParam().commands);
}

// The count is a signed byte, so FF is -1 and reads as an empty list instead of 255 commands. A
// count of 3 with nothing behind it fails, as does a form that ends before the count.
INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchCommandRead,
    testing::Values(ReadCase{"empty_list", "01 00 01 00 00", true, 0},
                    ReadCase{"negative_count", "01 00 01 00 FF", true, 0},
                    ReadCase{"other_version_reads_as_empty", "02 00 01 00 05", true, 0},
                    ReadCase{"no_header", "", false, 0}, ReadCase{"no_count", "01 00", false, 0},
                    ReadCase{"count_without_commands", "01 00 01 00 03", false, 0}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// Reads every proper prefix of a form with two commands. A command is added only once it is
// complete, and those added before the failure stay in the message, so a caller that gets false
// may still find entries in it.
TEST(SwitchCommandBytes, EveryCutFailsAndKeepsTheCommandsBefore) {
    ccRelaisSwitchCommand message;
    message.AddSwitchCommand(NewCommand({0, 2, 1, "10s", "", "", 0, 0}));
    message.AddSwitchCommand(NewCommand({6, 1, 2, "inf", "1m", "swt", 40, 9}));
    fwk::cSerializeBuffer whole;
    message.Serialize(whole);
    fwk::cSerializeBuffer first;
    ccRelaisSwitchCommand one;
    one.AddSwitchCommand(NewCommand({0, 2, 1, "10s", "", "", 0, 0}));
    one.Serialize(first);
    // This form has the same length as the start of the longer one, since the count takes one byte
    // whether it is 1 or 2. Here that is 5 bytes for header and count and 46 for the command, so
    // 51.
    const std::size_t firstEnds = first.Size(); // one command after header and count

    // The full size is left out because that read would succeed. With 102 bytes in all, cuts from
    // 0 to 50 leave no command and cuts from 51 to 101 leave one.
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        ccRelaisSwitchCommand cut;
        fwk::cSerializeBuffer buffer(whole.Data(), size);
        SCOPED_TRACE("cut at " + std::to_string(size));
        EXPECT_FALSE(cut.Deserialize(buffer));
        EXPECT_EQ(cut.GetSwitchCommandCount(), size >= firstEnds ? 1 : 0);
    }
}

TEST(SwitchCommandBytes, VersionTracesAndEntryRefusesOtherVersions) {
    TraceLog traces;
    ccRelaisSwitchCommand message;
    fwk::cSerializeBuffer buffer = fwktest::FromHex("02 00 01 00 00");
    // The message treats another version as an empty list and returns true, so the traces are the
    // only sign that its content was passed over.
    EXPECT_TRUE(message.Deserialize(buffer));
    EXPECT_TRUE(
        TraceLog::Has("SWITCHIO 103 1 ccRelaisSwitchCommand::Deserialize invalid version 2"));
    EXPECT_TRUE(TraceLog::Has("SERVICE 030 0 ccRelaisSwitchCommand::Deserialize -> version"));

    Command command;
    fwk::cSerializeBuffer entry = fwktest::FromHex("01 00 01");
    // An entry gets the version from its caller and does not read it from the buffer. Unlike the
    // message it returns false, and it does so before touching the buffer.
    EXPECT_FALSE(command.Deserialize(2, entry));
    EXPECT_EQ(entry.Position(), 0u) << "nothing read";
    EXPECT_TRUE(TraceLog::Has(
        "SWITCHIO 103 1 ccRelaisSwitchCommand::SwitchCommand::Deserialize invalid version 2"));
}

TEST(SwitchCommandLimit, MoreCommandsThanTheCountCarriesAreRefused) {
    TraceLog traces;
    ccRelaisSwitchCommand full;
    // The limit equals 127, the largest value a signed count byte can carry.
    for (int i = 0; i < ccRelaisSwitchCommand::MaxSwitchCommands; ++i) {
        ASSERT_TRUE(full.AddSwitchCommand(new Command()));
    }
    // Ownership passes even when the call is refused, so a caller must not use or delete the
    // command after false.
    EXPECT_FALSE(full.AddSwitchCommand(new Command())); // deleted, as ASan checks
    EXPECT_EQ(full.GetSwitchCommandCount(), 127);
    EXPECT_TRUE(TraceLog::HasId("SWITCHIO", "110"));

    // A reader appends: two full forms in one message cannot be written again.
    fwk::cSerializeBuffer form;
    ASSERT_TRUE(full.Serialize(form));
    form.Reset();
    // Deserialize neither clears the list nor applies the limit of AddSwitchCommand, so the
    // message now holds 127 + 127 = 254 commands.
    ASSERT_TRUE(full.Deserialize(form));
    fwk::cSerializeBuffer refused;
    EXPECT_FALSE(full.Serialize(refused));
    // The limit is tested before the first byte is written, so a refused message leaves no partial
    // form in the buffer.
    EXPECT_EQ(refused.Size(), 0u);
    EXPECT_TRUE(TraceLog::HasId("SWITCHIO", "111"));
}

struct TextCase {
    const char* name;
    CommandFields fields;
    const char* text;
};

void PrintTo(const TextCase& c, std::ostream* out) {
    *out << c.name;
}

class SwitchCommandText : public testing::TestWithParam<TextCase> {};

// The percent appears for the power group relay but not in the plain case, although that one has
// it set to 50. The profile appears when its text is not empty, while an empty duration or delay
// keeps its label.
TEST_P(SwitchCommandText, ShowsProfileAndPercentOnlyWhereTheyApply) {
    std::unique_ptr<Command> command(NewCommand(GetParam().fields));
    EXPECT_EQ(command->ToString(""), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SwitchCommandText,
    testing::Values(
        TextCase{"plain",
                 {0, 2, 3, "1h", "", "", 50, 0},
                 "relay=relay_s1 command=on priority=3 duration=1h activationDelay="},
        TextCase{"profile",
                 {3, 1, 0, "inf", "0s", "swt-7", 0, 0},
                 "relay=relay_w2 command=off priority=0 duration=inf activationDelay=0s "
                 "swtProfileId=swt-7"},
        TextCase{"power_group",
                 {7, 2, 1, "5m", "", "", 75, 0},
                 "relay=power_w command=on priority=1 duration=5m activationDelay= "
                 "powerPercent=75"},
        TextCase{"outside_the_tables",
                 {42, -3, 0, "", "", "", 0, 0},
                 "relay=unknown command=unknown priority=0 duration= activationDelay="}),
    [](const testing::TestParamInfo<TextCase>& info) { return info.param.name; });

TEST(SwitchCommandText, MessageFrames) {
    ccRelaisSwitchCommand message;
    // The argument selects the heading: "SI" gives the bare class name with a colon, an empty text
    // gives the typeinfo form. Each entry is followed by a semicolon and a blank, which is why two
    // blanks stand before the closing bracket in both results.
    EXPECT_EQ(message.ToString("SI"), "ccRelaisSwitchCommand: [  ]");
    message.AddSwitchCommand(NewCommand({1, 3, 2, "1s", "", "", 0, 0}));
    EXPECT_EQ(message.ToString(""),
              "typeinfo=ccRelaisSwitchCommand [ relay=relay_s2 command=discard priority=2 "
              "duration=1s activationDelay=;  ]");
}

// A response carries relay and command as texts, where the command message carries them as
// numbers. Ownership works as for NewCommand.
Response* NewResponse(const char* relay, const char* command, unsigned char priority,
                      const char* duration, const char* result, const char* reason) {
    auto* response = new Response();
    response->setRelaisName(relay);
    response->setRelaisCommand(command);
    response->setPriority(priority);
    response->setDuration(duration);
    response->setSwitchResult(result);
    response->setSwitchRejectReason(reason);
    return response;
}

std::vector<std::string> FieldsOf(const ccRelaisSwitchResponse& message) {
    std::vector<std::string> lines;
    for (auto it = message.GetSwitchResponseListIterator();
         it != message.GetSwitchResponseListEnd(); ++it) {
        // The text form of a response shows all six fields, so it can serve for the comparison.
        lines.push_back((*it)->ToString(""));
    }
    return lines;
}

TEST(SwitchResponseBytes, RoundTripKeepsAllSixTextsAndTheBlankReason) {
    ccRelaisSwitchResponse message;
    message.AddSwitchResponse(NewResponse("relay_s1", "on", 2, "1h", "accepted", ""));
    message.AddSwitchResponse(
        NewResponse("relay_w1", "off", 0, "", "rejected", "higher priority is active"));
    message.AddSwitchResponse(new Response());
    fwk::cSerializeBuffer buffer;
    ASSERT_TRUE(message.Serialize(buffer));
    buffer.Reset();
    ccRelaisSwitchResponse back;
    ASSERT_TRUE(back.Deserialize(buffer));
    EXPECT_EQ(FieldsOf(back), FieldsOf(message));
    // The third entry was never filled in. Its text ends with a blank after the reason label, and
    // that blank has to survive writing and reading.
    EXPECT_EQ(FieldsOf(back)[2],
              "relay=, command=, priority=0, duration=, switchResult=, switchRejectReason= ");
    EXPECT_EQ(FieldsOf(ccRelaisSwitchResponse(back)), FieldsOf(message));
    EXPECT_EQ(ccRelaisSwitchResponse().ToString("SI"), "ccRelaisSwitchResponse: [  ]");
}

TEST(SwitchResponseBytes, OtherVersionAndCutFormsFail) {
    TraceLog traces;
    ccRelaisSwitchResponse message;
    fwk::cSerializeBuffer version2 = fwktest::FromHex("02 00 01 00 00");
    // Here another version is a failure, whereas the command message accepts it as an empty list;
    // callers cannot treat the two results alike.
    EXPECT_FALSE(message.Deserialize(version2));
    EXPECT_TRUE(
        TraceLog::Has("SWITCHIO 103 1 ccRelaisSwitchResponse::Deserialize invalid version 2"));

    ccRelaisSwitchResponse one;
    one.AddSwitchResponse(NewResponse("relay_s2", "on", 1, "", "stored", ""));
    fwk::cSerializeBuffer whole;
    one.Serialize(whole);
    for (std::size_t size = 0; size < whole.Size(); ++size) {
        ccRelaisSwitchResponse cut;
        fwk::cSerializeBuffer buffer(whole.Data(), size);
        EXPECT_FALSE(cut.Deserialize(buffer)) << "cut at " << size;
        // The form holds a single entry, so no cut can leave a complete one behind.
        EXPECT_EQ(cut.GetSwitchResponseCount(), 0);
    }

    Response entry;
    fwk::cSerializeBuffer empty;
    // An empty buffer would make the read fail in any case, so it is the trace that shows the
    // version was the cause.
    EXPECT_FALSE(entry.Deserialize(3, empty));
    EXPECT_TRUE(TraceLog::Has(
        "SWITCHIO 103 1 ccRelaisSwitchResponse::SwitchResponse::Deserialize invalid version 3"));
}

TEST(SwitchResponseLimit, MoreEntriesThanTheCountCarriesAreRefused) {
    ccRelaisSwitchResponse full;
    for (int i = 0; i < ccRelaisSwitchResponse::MaxSwitchResponses; ++i) {
        ASSERT_TRUE(full.AddSwitchResponse(new Response()));
    }
    EXPECT_FALSE(full.AddSwitchResponse(new Response()));
    fwk::cSerializeBuffer form;
    ASSERT_TRUE(full.Serialize(form));
    form.Reset();
    // As with commands, reading appends past the limit, and the message can then no longer be
    // written.
    ASSERT_TRUE(full.Deserialize(form));
    fwk::cSerializeBuffer refused;
    EXPECT_FALSE(full.Serialize(refused));
    EXPECT_EQ(refused.Size(), 0u);
}

} // namespace
