// Texts, numbers, Base64, properties, traces and files.
#include "fwk/TraceText.h"
#include "fwk/cClock.h"
#include "fwk/cData.h"
#include "fwk/cFile.h"
#include "fwk/cHelper.h"
#include "fwk/cPropertyList.h"
#include "fwk/cTraceSubject.h"
#include "fwk/cTracepoint.h"
#include "fwktest/TempDir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <utility>
#include <vector>

namespace {

using Tokens = std::vector<std::string>;

// Splitting keeps what stands between two separators even when that is nothing, so "/pux/kmb"
// starts with an empty token. An empty text gives one empty token, not an empty list. The third
// argument caps the number of tokens: with 2, "a.b.c" is split once and the rest, "b.c", keeps its
// separator.
TEST(StringTokens, KeepEmptyTokens) {
    EXPECT_EQ(fwk::cHelper::GetStringTokens("a,,b", ","), (Tokens{"a", "", "b"}));
    EXPECT_EQ(fwk::cHelper::GetStringTokens("", ","), (Tokens{""}));
    EXPECT_EQ(fwk::cHelper::GetStringTokens("/pux/kmb", "/"), (Tokens{"", "pux", "kmb"}));
    EXPECT_EQ(fwk::cHelper::GetStringTokens("a.b.c", ".", 2), (Tokens{"a", "b.c"}));
}

// One text with the result of both overloads, signed and unsigned. A value is compared only where
// its flag is true; the 0 beside a false flag is a filler.
struct NumberCase {
    const char* text;
    bool asInt;
    int intValue;
    bool asUnsigned;
    unsigned unsignedValue;
};

class StringToNum : public testing::TestWithParam<NumberCase> {};

TEST_P(StringToNum, ReadsWholeDecimalTextsOnly) {
    // No case expects 99, so finding it afterwards shows that a refused text left the output
    // untouched.
    int i = 99;
    unsigned u = 99;
    EXPECT_EQ(fwk::cHelper::StringToNum(GetParam().text, i), GetParam().asInt);
    EXPECT_EQ(i, GetParam().asInt ? GetParam().intValue : 99);
    EXPECT_EQ(fwk::cHelper::StringToNum(GetParam().text, u), GetParam().asUnsigned);
    EXPECT_EQ(u, GetParam().asUnsigned ? GetParam().unsignedValue : 99u);
}

// The cases stand at the edges of 32 bits: 2147483648 is one above INT_MAX, so only the unsigned
// overload takes it, and 4294967296 is one above UINT_MAX, so neither does. A negative text is
// refused as unsigned rather than wrapped round. A plus sign, a leading space and a trailing
// letter are refused by both.
INSTANTIATE_TEST_SUITE_P(Texts, StringToNum,
                         testing::Values(NumberCase{"0", true, 0, true, 0}, NumberCase{"300", true, 300, true, 300},
                                         NumberCase{"-7", true, -7, false, 0},
                                         NumberCase{"2147483647", true, INT_MAX, true, 2147483647u},
                                         NumberCase{"-2147483648", true, INT_MIN, false, 0},
                                         NumberCase{"2147483648", false, 0, true, 2147483648u},
                                         NumberCase{"4294967296", false, 0, false, 0}, NumberCase{"", false, 0, false, 0},
                                         NumberCase{"-", false, 0, false, 0}, NumberCase{" 1", false, 0, false, 0},
                                         NumberCase{"1a", false, 0, false, 0}, NumberCase{"+1", false, 0, false, 0}));

TEST(Texts, ReplaceUpperAndFormat) {
    EXPECT_EQ(fwk::cHelper::StringReplace("2026-12-17T08:00", "T", " "), "2026-12-17 08:00");
    // The replacement contains the searched text. Each of the three "a" becomes "aa", six in all,
    // so the search must go on behind what it put in; looking at the same place again would never
    // end.
    EXPECT_EQ(fwk::cHelper::StringReplace("aaa", "a", "aa"), "aaaaaa");
    EXPECT_EQ(fwk::cHelper::StringToUpper("admin"), "ADMIN");
    EXPECT_EQ(fwk::FormatString("response-value=%s", "true"), "response-value=true");
    // Both bounds belong to the range. The draws are random, so the loop checks that none falls
    // outside, not that each value comes up.
    for (int i = 0; i < 100; ++i) {
        const int drawn = fwk::cHelper::GetRandom(3, 5);
        EXPECT_GE(drawn, 3);
        EXPECT_LE(drawn, 5);
    }
}

struct Base64Case {
    const char* bytes;
    const char* text;
};

class Base64 : public testing::TestWithParam<Base64Case> {};

TEST_P(Base64, RoundTrips) {
    // The string is built from a C string and ends at the first NUL, so a case cannot hold a zero
    // byte.
    const fwk::cData data(std::string(GetParam().bytes));
    EXPECT_EQ(data.ToBase64(), GetParam().text);
    fwk::cData back;
    ASSERT_TRUE(back.FromBase64(GetParam().text));
    EXPECT_EQ(back, data);
}

// Lengths from 0 to 6 go through each padding twice: one byte over a multiple of three ends in
// "==", two bytes over end in "=", and a full group has none.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64,
                         testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="}, Base64Case{"fo", "Zm8="},
                                         Base64Case{"foo", "Zm9v"}, Base64Case{"foob", "Zm9vYg=="},
                                         Base64Case{"fooba", "Zm9vYmE="}, Base64Case{"foobar", "Zm9vYmFy"}));

// The same object goes through all the refusals, so a decoder that wrote its output before it had
// checked the whole text would lose "keep". The texts have too little or too much padding, data
// after the padding, a character outside the alphabet, or padding at the front.
TEST(Base64Invalid, LeavesTheBytesUnchanged) {
    fwk::cData data(std::string("keep"));
    for (const char* text : {"Zg=", "Z===", "Zg==Zg==", "Zm9v!", "=Zm9", "Zg=a"}) {
        EXPECT_FALSE(data.FromBase64(text)) << text;
        EXPECT_EQ(data.ToByteString(), "keep");
    }
    // Line breaks between and after the groups are skipped: "Zm9v" gives "foo", "YmFy" gives
    // "bar".
    ASSERT_TRUE(data.FromBase64("Zm9v\nYmFy\r\n"));
    EXPECT_EQ(data.ToByteString(), "foobar");
}

TEST(DataText, HexWithSeparator) {
    // Separator and letter case are settings of the object and change only how it prints: the same
    // two bytes read "0A FF" at first and "0aff" after both are set.
    fwk::cData data(std::string("\x0A\xFF", 2));
    EXPECT_EQ(data.ToString(), "0A FF");
    data.SetSeparator("");
    data.SetHexLowerCase(true);
    EXPECT_EQ(data.ToString(), "0aff");
}

// An option takes the next word as its value unless that word is itself an option. So "-prio"
// takes "-3", which is a number, while "-verbose" stands before "-sap" and "-last" at the end, and
// both stay without a value. The program name at index 0 is not a positional word.
TEST(Properties, TakeKeyValuePairsFromTheCommandLine) {
    const char* argv[] = {"tool",     "list", "-relay",      "relay_s1", "-prio", "-3",
                          "-verbose", "-sap", "127.0.0.1:1", "word",     "-1",    "-last"};
    fwk::cPropertyList properties;
    properties.ParseArgs(12, argv);
    // Parsing twice must give the same result as once: the positional words are replaced, not
    // appended a second time.
    properties.ParseArgs(12, argv);
    // A negative number where an option would begin is a word, not an option "1".
    EXPECT_EQ(properties.Positional(), (std::vector<std::string>{"list", "word", "-1"}));
    EXPECT_FALSE(properties.HasKey("1"));
    EXPECT_EQ(properties.GetStringForKey("relay", "x"), "relay_s1");
    EXPECT_EQ(properties.GetArgInt32ForKey("prio", 0), -3);
    // A key without a value is present with an empty text, so the default "x" is not used. Only a
    // key that is absent, such as "missing", gets the default.
    EXPECT_EQ(properties.GetStringForKey("verbose", "x"), "");
    EXPECT_EQ(properties.GetStringForKey("sap", ""), "127.0.0.1:1");
    EXPECT_EQ(properties.GetStringForKey("last", "x"), "");
    EXPECT_EQ(properties.GetStringForKey("missing", "default"), "default");
    // The 16-bit getter answers -3 with its default, although the 32-bit one returns it. A value
    // that is no number, such as "relay_s1", gives the default as well.
    EXPECT_EQ(properties.GetArgInt16ForKey("prio", 9), 9);
    EXPECT_EQ(properties.GetArgInt32ForKey("relay", 4), 4);
}

// Capture is a plain function and has no access to a test's locals, so the entries go into this
// global. It outlives each test; one that reads it must clear it first.
std::vector<fwk::cTraceEntry> g_seen;
bool Capture(const fwk::cTraceEntry& entry) {
    g_seen.push_back(entry);
    return true;
}

TEST(Tracepoint, AuditHookSeesFailuresWhateverIsPrinted) {
    // A changed "trace.levels" is followed by Configure, here and when the key is removed again,
    // so that the setting takes effect.
    fwk::fwkProperties().SetStringForKey("trace.levels", "none");
    fwk::cTracepoint::Configure();
    g_seen.clear();
    const fwk::AuditRecordLogFunc previous = fwk::fwk_RegisterAuditRecordLogFunc(Capture);
    testing::internal::CaptureStderr();
    // None of these three levels reaches the audit hook. Only the level 1 call below does, which
    // is why exactly one entry is expected.
    for (int level : {0, 2, 3}) {
        fwk::cTracepoint::Call("SERVICE", "520", level, "progress", "", "/a/b/file.cpp", 11);
    }
    fwk::cTracepoint::Call("SERVICE", "521", 1, "text", "detail", "/a/b/file.cpp", 12);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Hook and property are put back before the ASSERT below, which leaves the test at once when
    // it fails and would otherwise leave Capture registered for the tests that follow.
    fwk::fwk_RegisterAuditRecordLogFunc(previous);
    fwk::fwkProperties().RemoveKey("trace.levels");
    fwk::cTracepoint::Configure();

    ASSERT_EQ(g_seen.size(), 1u);
    EXPECT_EQ(g_seen[0].module, "SERVICE");
    EXPECT_EQ(g_seen[0].id, "521");
    // Only the last part of the path is kept in the entry.
    EXPECT_EQ(g_seen[0].file, "file.cpp");
}

// A trace names the peer being handled: the innermost subject, escaped and cut, the one
// before it back once it ends. A HAN peer counts as its user, whatever address it has.
TEST(Tracepoint, RecordsCarryTheSubjectOfThePeerBeingHandled) {
    g_seen.clear();
    const fwk::AuditRecordLogFunc previous = fwk::fwk_RegisterAuditRecordLogFunc(Capture);
    testing::internal::CaptureStderr();
    {
        const fwk::cTraceSubject outer(fwk::cTraceSubject::Peer("viewer", "10.0.0.7"));
        fwk::cTracepoint::Call("SERVICE", "530", 1, "outer", "", "f.cpp", 1);
        {
            // The text is longer than a subject may be. "certificate " takes 12 bytes, so
            // kMaxLength - 12 of the letters remain, and the control character at the end is cut
            // off with the rest.
            const fwk::cTraceSubject inner("certificate " + std::string(200, 'a') + "\x1b");
            fwk::cTracepoint::Call("SERVICE", "531", 1, "inner", "", "f.cpp", 2);
        }
        fwk::cTracepoint::Call("SERVICE", "532", 1, "outer again", "", "f.cpp", 3);
        // The subject `outer` is still alive here; this one covers it until the block ends, and
        // `admin` in turn covers both.
        const fwk::cTraceSubject controls(std::string("a\nb\x1b"));
        fwk::cTracepoint::Call("SERVICE", "533", 1, "escaped", "", "f.cpp", 4);
        fwk::cTraceSubject admin(fwk::cTraceSubject::Peer("root", "10.0.0.9"));
        // Trust changes a subject that is already in force, and the next trace carries the mark
        // without a new subject being made.
        admin.Trust();
        fwk::cTracepoint::Call("SERVICE", "534", 1, "trusted", "", "f.cpp", 5);
    }
    fwk::cTracepoint::Call("SERVICE", "535", 1, "none", "", "f.cpp", 6);
    testing::internal::GetCapturedStderr();
    fwk::fwk_RegisterAuditRecordLogFunc(previous);

    ASSERT_EQ(g_seen.size(), 6u);
    EXPECT_EQ(g_seen[0].subject.text, "viewer from 10.0.0.7");
    EXPECT_EQ(g_seen[0].subject.key, "user viewer");
    EXPECT_FALSE(g_seen[0].subject.trusted);
    EXPECT_EQ(g_seen[1].subject.text,
              "certificate " + std::string(fwk::cTraceSubject::kMaxLength - 12, 'a'));
    // A subject made from a plain text has no user, so its key is the text itself as cut.
    EXPECT_EQ(g_seen[1].subject.key, g_seen[1].subject.text);
    EXPECT_EQ(g_seen[2].subject.text, "viewer from 10.0.0.7");
    EXPECT_EQ(g_seen[3].subject.text, "a\\x0ab\\x1b");
    EXPECT_EQ(g_seen[4].subject.key, "user root");
    EXPECT_TRUE(g_seen[4].subject.trusted);
    // With the block left, no subject is in force, and an entry carries empty texts and no trust.
    EXPECT_EQ(g_seen[5].subject.text, "");
    EXPECT_EQ(g_seen[5].subject.key, "");
    EXPECT_FALSE(g_seen[5].subject.trusted);

    EXPECT_EQ(fwk::cTraceSubject::Peer("viewer", "10.0.0.8").key,
              fwk::cTraceSubject::Peer("viewer", "10.0.0.7").key)
        << "one user from two addresses is one peer";
    EXPECT_TRUE(fwk::cTraceSubject::Peer("root", "10.0.0.9", true).trusted);
    EXPECT_EQ(fwk::cTraceSubject::Peer("", "10.0.0.7").text, "from 10.0.0.7");
    EXPECT_EQ(fwk::cTraceSubject::Peer("", "10.0.0.7").key, "from 10.0.0.7");
    EXPECT_NE(fwk::cTraceSubject::Peer("from 10.0.0.7", "").key,
              fwk::cTraceSubject::Peer("", "10.0.0.7").key)
        << "a user's name never stands for an address";
    EXPECT_EQ(fwk::cTraceSubject::Peer("viewer", "").text, "viewer");
}

// A text cut to a length: only between whole characters, never inside an escape or a
// UTF-8 character; quoted, a quote inside is escaped.
struct CutCase {
    const char* name;
    std::string text;
    // Counted in bytes of the escaped output, not of the input. "abc" and one control character
    // need 3 + 4 = 7 bytes, so a limit of 6 leaves "abc" and a limit of 7 takes the escape too.
    std::size_t maxBytes;
    const char* cut;
    // The outer quotes do not count against the limit, but a quote inside counts as two bytes.
    // With a limit of 3, ab" fits when cut plainly, while quoted only ab remains, since 2 + 2 is
    // more than 3.
    const char* quoted;
};

// GoogleTest finds this overload through the type's namespace and prints the name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const CutCase& c, std::ostream* out) {
    *out << c.name;
}

class Cut : public testing::TestWithParam<CutCase> {};

TEST_P(Cut, EndsBetweenWholeCharacters) {
    EXPECT_EQ(fwk::ConsoleTextCut(GetParam().text, GetParam().maxBytes), GetParam().cut);
    EXPECT_EQ(fwk::QuotedText(GetParam().text, GetParam().maxBytes), GetParam().quoted);
}

// The sharp s takes two bytes, so after "Stra" a limit of 5 ends before it and 6 includes it. A
// lead byte without its continuation counts as one byte: in "ab\xc3z" a limit of 3 keeps it. The
// literals are split before the "e", which would otherwise be read as one more hex digit of the
// escape.
const CutCase kCutCases[] = {
    {"short_enough", "viewer", 96, "viewer", "\"viewer\""},
    {"plain_cut", "abcdef", 4, "abcd", "\"abcd\""},
    {"before_a_control_escape", "abc\x01", 6, "abc", "\"abc\""},
    {"after_a_control_escape", "abc\x01z", 7, "abc\\x01", "\"abc\\x01\""},
    {"before_an_escaped_backslash", "abc\\z", 4, "abc", "\"abc\""},
    {"before_a_two_byte_character",
     "Stra\xc3\x9f"
     "e",
     5, "Stra", "\"Stra\""},
    {"after_a_two_byte_character",
     "Stra\xc3\x9f"
     "e",
     6, "Stra\xc3\x9f", "\"Stra\xc3\x9f\""},
    {"inside_a_four_byte_character", "ab\xf0\x9f\x98\x80", 5, "ab", "\"ab\""},
    {"a_broken_character_counts_as_bytes", "ab\xc3z", 3, "ab\xc3", "\"ab\xc3\""},
    {"a_quote_is_escaped_when_quoted", "x \"(admin)\"", 96, "x \"(admin)\"",
     "\"x \\\"(admin)\\\"\""},
    {"never_inside_an_escaped_quote", "ab\"", 3, "ab\"", "\"ab\""},
    {"nothing_fits", "\x01", 3, "", "\"\""},
};

INSTANTIATE_TEST_SUITE_P(Texts, Cut, testing::ValuesIn(kCutCases),
                         [](const testing::TestParamInfo<CutCase>& info) {
                             // The name becomes part of the test's name, so it must be unique
                             // within the table and made of letters, digits and underscores.
                             return info.param.name;
                         });

TEST(Tracepoint, TextsAreBuiltOnlyForLevelsThatGoSomewhere) {
    // Counts the calls of `text`, which shows whether the macros evaluated their arguments at all:
    // 0 after the silent levels, 2 after level 1 with two texts, 3 after the observer.
    int built = 0;
    const auto text = [&built] {
        ++built;
        return std::string("text");
    };
    fwk::fwkProperties().SetStringForKey("trace.levels", "1");
    fwk::cTracepoint::Configure();
    // An audit hook left in place could be a second receiver, so it is taken out and only the
    // printed level counts at first.
    const fwk::AuditRecordLogFunc previous = fwk::fwk_RegisterAuditRecordLogFunc(nullptr);
    testing::internal::CaptureStderr();
    FWK_TRACE("SERVICE", "522", 0, text(), text());
    FWK_TRACE_TEXT("SERVICE", "523", 2, text());
    EXPECT_EQ(built, 0);
    FWK_TRACE_TEXT("SERVICE", "524", 1, text(), text());
    EXPECT_EQ(built, 2);
    // An observer sees every level, so its texts are built.
    fwk::fwk_RegisterTraceObserver(Capture);
    FWK_TRACE_TEXT("SERVICE", "525", 0, text());
    fwk::fwk_RegisterTraceObserver(nullptr);
    const std::string printed = testing::internal::GetCapturedStderr();
    fwk::fwk_RegisterAuditRecordLogFunc(previous);
    fwk::fwkProperties().RemoveKey("trace.levels");
    fwk::cTracepoint::Configure();
    EXPECT_EQ(built, 3);
    EXPECT_NE(printed.find("SERVICE 524 1 text text"), std::string::npos);
    // The observer had the text built, but level 0 is still not among the printed ones.
    EXPECT_EQ(printed.find("SERVICE 525"), std::string::npos);
}

TEST(Tracepoint, PrintedTracesStartWithTheirUtcTimeToTheMillisecond) {
    fwk::cClock::Set(1772366400250); // 2026-03-01 12:00:00.250 UTC
    testing::internal::CaptureStderr();
    fwk::cTracepoint::Call("SERVICE", "521", 1, "failed", "", "x.cpp", 3);
    const std::string printed = testing::internal::GetCapturedStderr();
    fwk::cClock::Release();
    // The empty detail leaves no gap before the bracket, and the milliseconds are the last three
    // digits of the time set above.
    EXPECT_EQ(printed, "2026-03-01T12:00:00.250Z SERVICE 521 1 failed (x.cpp:3)\n");
}

// Peer text on a console: one line, or the lines the text itself breaks into.
struct ConsoleCase {
    const char* name;
    // A std::string rather than a C string, so that the case "nul" can carry a zero byte in the
    // middle.
    std::string text;
    const char* asText;
    const char* asLines;
};

void PrintTo(const ConsoleCase& c, std::ostream* out) {
    *out << c.name;
}

class Console : public testing::TestWithParam<ConsoleCase> {};

TEST_P(Console, EscapesWhatCouldForgeALineOrCommandTheTerminal) {
    EXPECT_EQ(fwk::ConsoleText(GetParam().text), GetParam().asText);
    EXPECT_EQ(fwk::ConsoleLines(GetParam().text), GetParam().asLines);
}

// The two forms differ only for "\n" and "\r\n", which the second lets through as line breaks. A
// carriage return on its own is escaped in both, since it would send the cursor back over text
// already shown. A backslash is doubled, so that a typed "\x1b" cannot be taken for an escaped
// control character. Bytes above 0x7f pass, so UTF-8 stays readable.
const ConsoleCase kConsoleCases[] = {
    {"plain", "alpha 1.0", "alpha 1.0", "alpha 1.0"},
    {"escape_sequence", "a\x1b[2Jb", "a\\x1b[2Jb", "a\\x1b[2Jb"},
    {"carriage_return_alone", "ok\rFEHLER", "ok\\x0dFEHLER", "ok\\x0dFEHLER"},
    {"line_breaks", "a\nb\r\nc", "a\\x0ab\\x0d\\x0ac", "a\nb\r\nc"},
    {"carriage_return_at_the_end", "a\r", "a\\x0d", "a\\x0d"},
    {"tab_bell_and_delete", "a\tb\x07\x7f", "a\\x09b\\x07\\x7f", "a\\x09b\\x07\\x7f"},
    {"backslash_stays_readable", "a\\x1b", "a\\\\x1b", "a\\\\x1b"},
    {"nul", std::string("a\0b", 3), "a\\x00b", "a\\x00b"},
    {"high_bytes_pass", "Stra\xc3\x9f" "e", "Stra\xc3\x9f" "e", "Stra\xc3\x9f" "e"},
};

INSTANTIATE_TEST_SUITE_P(Texts, Console, testing::ValuesIn(kConsoleCases),
                         [](const testing::TestParamInfo<ConsoleCase>& info) {
                             return info.param.name;
                         });

TEST(FatalError, EndsTheProcess) {
    // The call runs in a child process, whose error output must contain this text, so the test
    // program itself goes on.
    EXPECT_DEATH(fwk::FatalErrorDo("IKmbTierProtocol not implemented", "x.cpp", 1),
                 "IKmbTierProtocol not implemented");
}

TEST(File, AtomicWriteReplacesTheWholeContentOrNothing) {
    fwktest::TempDir dir;
    const std::string path = dir.File("relay_s1.dat");
    ASSERT_TRUE(fwk::cFile::WriteAtomic(path, "first", 5));
    ASSERT_TRUE(fwk::cFile::WriteAtomic(path, "second", 6));
    fwk::cData data;
    ASSERT_TRUE(fwk::cFile::ReadAll(path, data));
    EXPECT_EQ(data.ToByteString(), "second");
    EXPECT_EQ(fwk::cFile::GetSize(path), 6u);

    // A folder that does not exist: the write fails and leaves nothing behind.
    EXPECT_FALSE(fwk::cFile::WriteAtomic(dir.File("missing/x.dat"), "x", 1));
    // The missing folder is not created on the way either.
    EXPECT_FALSE(fwk::cFile::Exists(dir.File("missing")));
    // A file that does not exist has size 0, so the size alone does not tell it from an empty one.
    EXPECT_EQ(fwk::cFile::GetSize(dir.File("nothing")), 0u);
}

TEST(File, OverwriteReplacesTheContentInPlaceAndCutsTheRest) {
    fwktest::TempDir dir;
    const std::string path = dir.File("relay_s1.dat.clock");
    ASSERT_TRUE(fwk::cFile::Overwrite(path, "a longer first", 14, 0600));
    // Six bytes over fourteen: without cutting the rest, the file would read "seconder first". No
    // mode is given this time, and the 0600 of the first call must stay.
    ASSERT_TRUE(fwk::cFile::Overwrite(path, "second", 6));
    fwk::cData data;
    ASSERT_TRUE(fwk::cFile::ReadAll(path, data));
    EXPECT_EQ(data.ToByteString(), "second");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u) << "the mode it was made with";
    EXPECT_EQ(fwk::cFile::RemoveTemporaries(dir.Path()), 0) << "no temporary";

    EXPECT_FALSE(fwk::cFile::Overwrite(dir.File("missing/x.dat"), "x", 1));
    EXPECT_FALSE(fwk::cFile::Exists(dir.File("missing")));
}

struct TemporaryCase {
    const char* name; // "%d" is the pid of a writer that has ended, "%s" this process's
    bool removed;
};

class Temporaries : public testing::TestWithParam<TemporaryCase> {};

TEST_P(Temporaries, OnlyThoseOfEndedWritersGo) {
    fwktest::TempDir dir;
    // The child ends at once and is reaped below. Until then it would be a zombie that still holds
    // its pid, so only after waitpid does the number belong to a writer that is gone.
    const pid_t ended = ::fork();
    // The child leaves through _exit, so it runs neither the rest of the test nor the exit
    // handlers it inherited.
    if (ended == 0) {
        ::_exit(0);
    }
    ASSERT_GT(ended, 0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    std::string name = GetParam().name;
    // Both marks are two characters long, which is the length replaced. A name with neither mark
    // is used as it stands.
    for (const auto& [mark, pid] : {std::pair<std::string, pid_t>{"%d", ended}, {"%s", ::getpid()}}) {
        const std::size_t at = name.find(mark);
        if (at != std::string::npos) {
            name.replace(at, 2, std::to_string(pid));
        }
    }
    ASSERT_TRUE(fwk::cFile::WriteAtomic(dir.File(name), "x", 1));
    // The folder is new and holds this one file, so the count can only be 1 or 0.
    EXPECT_EQ(fwk::cFile::RemoveTemporaries(dir.Path()), GetParam().removed ? 1 : 0);
    EXPECT_EQ(fwk::cFile::Exists(dir.File(name)), !GetParam().removed) << name;
}

// A name goes only if it starts with a dot, has something before ".tmp." and ends in nothing but
// the digits of a pid. Pid 1 is always running, so its file stays. A file under this process's own
// pid goes although the process is alive.
INSTANTIATE_TEST_SUITE_P(Names, Temporaries,
                         testing::Values(TemporaryCase{".relay_s1.dat.tmp.%d", true},
                                         TemporaryCase{".crypt-users.tmp.%s", true},
                                         TemporaryCase{".relay_s1.dat.tmp.1", false},
                                         TemporaryCase{"relay_s1.dat.tmp.%d", false},
                                         TemporaryCase{".relay_s1.dat.tmp.", false},
                                         TemporaryCase{".relay_s1.dat.tmp.12a", false},
                                         TemporaryCase{".tmp.%d", false},
                                         TemporaryCase{"relay_s1.dat", false}));

} // namespace
