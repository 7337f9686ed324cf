/*
 * Opens and saves framed files through mVFileGuard and checks what it accepts, what it writes and
 * what it leaves on disk. A frame is a length word, a counted header of five parts joined by '#',
 * and the body; reading checks the length first, then the header, and then hands over the stream
 * at the body. Saving goes through GetOutStream and takes effect once Finish succeeds. Frame
 * builds the expected bytes, and KeyScope fixes the key variable in the environment, which the
 * header check depends on. The static flag, string and version helpers are tested on plain
 * streams.
 */
#include "core/model/mVFileGuard.h"

#include "ModelTestUtil.h"
#include "kit/mVCommonCache.h"
#include "kit/mVDesWorker.h"
#include "kit/mVUtility.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>

// Reaches the guard's private version-text converter.
struct mVFileGuardPeer
{
    static unsigned int VersionStringToInt(const std::string& text)
    {
        return mVFileGuard::VersionStringToInt(text);
    }
};

namespace
{
using model_test::Le;
using model_test::ReadAll;
using model_test::ScratchDir;
using model_test::WriteAll;

// Ciphers of the verify numbers under the first eight bytes of the built-in key "MolvexCase"
// and of "OtherKey", computed with (one line)
//   printf '123\0\0\0\0\0' | openssl enc -des-ecb -nopad -K $(printf MolvexCa | xxd -p)
//       -provider legacy -provider default | xxd -p
const char* const kCipher123 = "5CAF8C395306D8CC";
const char* const kCipher0 = "1BE1225210A01556";
const char* const kCipher998 = "2E10311D3BE8032F";
const char* const kCipher123OtherKey = "A845539AC290129A";

// Runs the test under a given key text and restores the environment afterwards.
class KeyScope
{
public:
    // A null key removes the variable, which puts the built-in key in force.
    explicit KeyScope(const char* key)
    {
        const char* old = std::getenv(mVCommonCache::KeyVariable);
        m_had = old != nullptr;
        // The text is copied before the variable changes, since setenv may invalidate the pointer
        // that getenv returned.
        if (m_had)
            m_old = old;
        if (key != nullptr)
            setenv(mVCommonCache::KeyVariable, key, 1);
        else
            unsetenv(mVCommonCache::KeyVariable);
    }
    ~KeyScope()
    {
        // A variable that was unset must be removed again; setting it to an empty text would leave
        // it defined.
        if (m_had)
            setenv(mVCommonCache::KeyVariable, m_old.c_str(), 1);
        else
            unsetenv(mVCommonCache::KeyVariable);
    }

private:
    bool m_had = false;
    std::string m_old;
};

// A guarded file: the length word (size plus lengthDelta), the header and the body.
std::string Frame(const std::string& header, const std::string& body, int lengthDelta = 0)
{
    const std::string rest = Le<int32_t>(static_cast<int32_t>(header.size())) + header + body;
    // The length word counts itself, the header count, the header and the body. An empty header
    // with the body "BODY" gives 4 + 4 + 0 + 4 = 12. A non-zero delta makes the word disagree with
    // the file.
    return Le<int32_t>(static_cast<int32_t>(4 + rest.size()) + lengthDelta) + rest;
}

// One header to open, the kind it is opened as, and the outcome. The tag is expected for refused
// files too.
struct OpenCase
{
    const char* name;
    std::string header;
    mV::FileType type;
    bool refused;
    int32_t tag;
};

// Found by the test library through argument lookup, so a failure shows the case name instead of
// raw bytes.
void PrintTo(const OpenCase& c, std::ostream* os)
{
    *os << c.name;
}

class GuardOpenTest : public ::testing::TestWithParam<OpenCase>
{
};

// Begins with '#', so appending it to a header adds the separator and the fifth part together.
const std::string kTime = "#2024/01/02-03:04:05";

// Two things refuse a header here: a part count other than five, and a cipher that does not match
// the number under the current key. Extension and time may be edited freely. An accepted file can
// still have tag 0, as with version 2.0 opened as a bracket file, so callers need to check the tag
// separately. A refused file keeps its tag if it had five parts: NumberEdited still gives 0x302,
// FourParts gives 0.
INSTANTIATE_TEST_SUITE_P(
    Headers, GuardOpenTest,
    ::testing::Values(
        OpenCase{"ModelV2", std::string("123#") + kCipher123 + "#mvd#2.0" + kTime, mV::ModelFile,
                 false, 0x302},
        OpenCase{"ModelV1", std::string("0#") + kCipher0 + "#mvd#1.0" + kTime, mV::ModelFile, false,
                 0x301},
        OpenCase{"CbctV1", std::string("998#") + kCipher998 + "#mvt#1.0" + kTime, mV::CbctFile,
                 false, 0x601},
        OpenCase{"V2UnderBracketKind", std::string("123#") + kCipher123 + "#mvd#2.0" + kTime,
                 mV::BracketFile, false, 0},
        OpenCase{"PlanLongVersion", std::string("123#") + kCipher123 + "#mvp#2.000000" + kTime,
                 mV::PlanFile, false, 0x502},
        OpenCase{"PlanThreeSegments", std::string("123#") + kCipher123 + "#mvp#2.0.0" + kTime,
                 mV::PlanFile, false, 0},
        OpenCase{"ExtensionEdited", std::string("123#") + kCipher123 + "#xyz#1.0" + kTime,
                 mV::MeasureFile, false, 0x401},
        OpenCase{"TimeEdited", std::string("123#") + kCipher123 + "#mva#1.0#yesterday",
                 mV::AttachmentFile, false, 0x101},
        OpenCase{"EmptySegmentsSkipped", std::string("123##") + kCipher123 + "#mvd#2.0" + kTime,
                 mV::ModelFile, false, 0x302},
        OpenCase{"NumberEdited", std::string("124#") + kCipher123 + "#mvd#2.0" + kTime,
                 mV::ModelFile, true, 0x302},
        OpenCase{"WrongKey", std::string("123#") + kCipher123OtherKey + "#mvd#2.0" + kTime,
                 mV::ModelFile, true, 0x302},
        OpenCase{"FourParts", std::string("123#") + kCipher123 + "#mvd#2.0", mV::ModelFile, true,
                 0},
        OpenCase{"SixParts", std::string("123#") + kCipher123 + "#mvd#2.0" + kTime + "#x",
                 mV::ModelFile, true, 0},
        OpenCase{"EmptyHeader", "", mV::ModelFile, true, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_P(GuardOpenTest, ChecksHeaderAndLooksUpTag)
{
    const KeyScope key(nullptr);
    const ScratchDir dir;
    const OpenCase& c = GetParam();
    WriteAll(dir.File("case.bin"), Frame(c.header, "BODY"));

    ::testing::internal::CaptureStdout();
    // On reading, the version argument has no effect: the tag comes from the header's version part
    // and the file kind.
    mVFileGuard guard(dir.File("case.bin"), false, c.type, "ignored");
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(guard.Refused(), c.refused);
    EXPECT_EQ(guard.GetVersion(), c.tag);
    // The tag is printed in decimal, so 0x302 appears as 770, and the line is printed for refused
    // headers too.
    EXPECT_EQ(console, "verTag=" + std::to_string(c.tag) + "\n");
    if (!c.refused)
    {
        // Reading starts at the first body byte, which shows that the guard has consumed the frame
        // exactly up to there.
        std::string body(4, '\0');
        guard.GetInStream().read(&body[0], 4);
        EXPECT_EQ(body, "BODY");
    }
}

TEST(mVFileGuard, KeyFromEnvironmentVerifiesItsOwnFiles)
{
    // The two extra characters do not matter, as DES takes eight key bytes: "OtherKey12" verifies
    // a cipher made with "OtherKey". The file made with the built-in key is refused here.
    const KeyScope key("OtherKey12");
    const ScratchDir dir;
    WriteAll(dir.File("a.mvd"),
             Frame(std::string("123#") + kCipher123OtherKey + "#mvd#2.0" + kTime, ""));
    WriteAll(dir.File("b.mvd"), Frame(std::string("123#") + kCipher123 + "#mvd#2.0" + kTime, ""));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(mVFileGuard(dir.File("a.mvd"), false, mV::ModelFile, "").Refused());
    EXPECT_TRUE(mVFileGuard(dir.File("b.mvd"), false, mV::ModelFile, "").Refused());
    ::testing::internal::GetCapturedStdout();
}

// Files whose length word or size is wrong are refused before the header is looked at.
TEST(mVFileGuard, RefusesBadLengthSilently)
{
    const KeyScope key(nullptr);
    const ScratchDir dir;
    const std::string good = Frame(std::string("123#") + kCipher123 + "#mvd#2.0" + kTime, "xy");
    // The word is one too high, then one too low; the file is one byte too long, then one too
    // short; the last two are too short to hold a length word.
    const std::string cases[] = {
        Frame(std::string("123#") + kCipher123 + "#mvd#2.0" + kTime, "xy", +1),
        Frame(std::string("123#") + kCipher123 + "#mvd#2.0" + kTime, "xy", -1),
        good + "z",
        good.substr(0, good.size() - 1),
        "",
        "\x03\x00\x00",
    };
    for (const std::string& bytes : cases)
    {
        WriteAll(dir.File("f.mvd"), bytes);
        ::testing::internal::CaptureStdout();
        mVFileGuard guard(dir.File("f.mvd"), false, mV::ModelFile, "2.0");
        // No output and tag 0 show that the guard stopped before the version lookup, which would
        // have printed a line.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_TRUE(guard.Refused()) << bytes.size() << " bytes";
        EXPECT_EQ(guard.GetVersion(), 0);
    }
    // A file that does not exist is reported through Refused, without an exception.
    mVFileGuard missing(dir.File("missing.mvd"), false, mV::ModelFile, "2.0");
    EXPECT_TRUE(missing.Refused());
}

// A length word that matches a file whose header count overruns it (or is negative).
// A folder or a pipe has no size to check the length word against: refused, never a wait.
TEST(mVFileGuard, RefusesPathsWithoutAFileSize)
{
    const ScratchDir dir;
    const std::string folder = dir.File("case.mvd");
    ASSERT_TRUE(std::filesystem::create_directory(folder));
    // Nothing ever writes to this pipe, so an ordinary blocking open for reading would hang the
    // test.
    const std::string pipe = dir.File("pipe.mvd");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& path : {folder, pipe})
    {
        mVFileGuard guard(path, false, mV::ModelFile, "1.0");
        EXPECT_TRUE(guard.Refused()) << path;
    }
}

TEST(mVFileGuard, RefusesCutHeader)
{
    const ScratchDir dir;
    for (const int32_t count : {-1, 5, 1000000})
    {
        std::string rest = Le<int32_t>(count) + "abc";
        // The length word is correct on purpose, so the header count is what must cause the
        // refusal. Three bytes follow it: 5 overruns them by two, and -1 must not turn into a huge
        // unsigned size.
        WriteAll(dir.File("f.mvd"), Le<int32_t>(static_cast<int32_t>(4 + rest.size())) + rest);
        ::testing::internal::CaptureStdout();
        mVFileGuard guard(dir.File("f.mvd"), false, mV::ModelFile, "");
        ::testing::internal::GetCapturedStdout();
        EXPECT_TRUE(guard.Refused()) << count;
    }
    // The word 4 matches a file of four bytes, yet no header count follows it.
    WriteAll(dir.File("g.mvd"), Le<int32_t>(4));
    ::testing::internal::CaptureStdout();
    EXPECT_TRUE(mVFileGuard(dir.File("g.mvd"), false, mV::ModelFile, "").Refused());
    ::testing::internal::GetCapturedStdout();
}

// The written frame, byte for byte, with the random number and the time read back from it.
TEST(mVFileGuard, WritesExactFrame)
{
    const KeyScope key(nullptr);
    const ScratchDir dir;
    const std::string path = dir.File("plan.mvp");
    {
        // The tag is known as soon as the file is opened for writing: a plan file with version
        // "2.0" gives 0x502.
        mVFileGuard guard(path, true, mV::PlanFile, "2.0");
        ASSERT_FALSE(guard.Refused());
        EXPECT_EQ(guard.GetVersion(), 0x502);
        guard.GetOutStream() << "body!";
        // Finish has to come after the body, because the length word covers the body too.
        ASSERT_TRUE(guard.Finish());
    }
    const std::string bytes = ReadAll(path);
    ASSERT_GE(bytes.size(), 8u);
    int32_t headerLength = 0;
    // The header count sits at offset 4, right after the length word, and the header itself starts
    // at 8.
    std::memcpy(&headerLength, bytes.data() + 4, 4);
    const std::string header = bytes.substr(8, static_cast<size_t>(headerLength));
    // The number has no leading zeros and at most three digits, and the cipher is one eight-byte
    // block in upper-case hex.
    const std::regex shape("(0|[1-9][0-9]{0,2})#([0-9A-F]{16})#mvp#2\\.0#"
                           "([0-9]{4}/[0-9]{2}/[0-9]{2}-[0-9]{2}:[0-9]{2}:[0-9]{2})");
    std::smatch m;
    ASSERT_TRUE(std::regex_match(header, m, shape)) << header;
    EXPECT_LE(std::stoi(m[1]), 998);
    mVDesWorker des;
    // The cipher is made from the decimal text of the number, so encrypting that text again must
    // give the same 16 digits.
    EXPECT_EQ(m[2].str(), des.Encrypt(m[1].str().c_str(), "MolvexCase").get());
    // Rebuilding the frame from the header just read checks the length word, the header count and
    // the body in one comparison.
    EXPECT_EQ(bytes, Frame(header, "body!"));
}

TEST(mVFileGuard, EmptyBodyRoundTrip)
{
    const ScratchDir dir;
    const std::string path = dir.File("m.mvd");
    {
        mVFileGuard guard(path, true, mV::ModelFile, "1.0");
        EXPECT_EQ(guard.GetVersion(), 0x301);
        ASSERT_TRUE(guard.Finish());
        // A save can be finished once; a second call reports false.
        EXPECT_FALSE(guard.Finish());
    }
    const std::string bytes = ReadAll(path);
    int32_t length = 0, headerLength = 0;
    std::memcpy(&length, bytes.data(), 4);
    std::memcpy(&headerLength, bytes.data() + 4, 4);
    EXPECT_EQ(static_cast<size_t>(length), bytes.size());
    EXPECT_EQ(bytes.size(), 8u + static_cast<size_t>(headerLength));

    ::testing::internal::CaptureStdout();
    mVFileGuard reader(path, false, mV::ModelFile, "");
    // 769 is 0x301, the tag of a model file with version 1.0.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "verTag=769\n");
    EXPECT_FALSE(reader.Refused());
    // With an empty body the stream is at its end straight after the header, and the file still
    // counts as accepted.
    EXPECT_EQ(reader.GetInStream().peek(), std::char_traits<char>::eof());
    // A guard opened for reading has nothing to finish.
    EXPECT_FALSE(reader.Finish());
}

// A save that is not finished, or cannot be finished, keeps the previous file and leaves no
// temporary file behind.
TEST(mVFileGuard, UnfinishedSaveKeepsPreviousFile)
{
    const ScratchDir dir;
    const std::string path = dir.File("m.mvd");
    WriteAll(path, "previous");
    {
        // Leaving this block without Finish drops the half-written body, so the target is replaced
        // on success and not on opening.
        mVFileGuard guard(path, true, mV::ModelFile, "2.0");
        guard.GetOutStream() << "half a body";
    }
    EXPECT_EQ(ReadAll(path), "previous");
    // The single entry is the target itself, so the abandoned temporary file is gone.
    EXPECT_EQ(dir.EntryCount(), 1u);
    {
        mVFileGuard guard(path, true, mV::ModelFile, "2.0");
        guard.GetOutStream() << "new";
        EXPECT_TRUE(guard.Finish());
    }
    EXPECT_NE(ReadAll(path), "previous");
    EXPECT_EQ(dir.EntryCount(), 1u);
}

TEST(mVFileGuard, ReportsUncreatableFile)
{
    const ScratchDir dir;
    // The guard does not create missing folders. The failure shows in Refused right after
    // construction, and Finish then returns false instead of throwing.
    mVFileGuard guard(dir.File("no/such/folder/m.mvd"), true, mV::ModelFile, "2.0");
    EXPECT_TRUE(guard.Refused());
    EXPECT_FALSE(guard.Finish());
}

TEST(mVFileGuard, Flags)
{
    std::ostringstream out;
    const int x = 0;
    // WriteFlag returns the value it wrote, so a caller can write the flag and decide in one step
    // whether data follows. A pointer counts as true when it is not null, whatever it points to: x
    // is 0 and still gives 1.
    EXPECT_FALSE(mVFileGuard::WriteFlag(out, nullptr));
    EXPECT_TRUE(mVFileGuard::WriteFlag(out, &x));
    EXPECT_TRUE(mVFileGuard::WriteFlag(out, true));
    EXPECT_FALSE(mVFileGuard::WriteFlag(out, false));
    // The explicit length is needed because the expected text begins with a zero byte.
    EXPECT_EQ(out.str(), std::string("\0\1\1\0", 4));

    // Any non-zero byte tried here, such as 7, reads as true. The third read finds no byte and
    // gives false as well, so a stored false and a missing flag differ in the stream state alone.
    std::istringstream in(std::string("\7\0", 2));
    EXPECT_TRUE(mVFileGuard::ReadFlag(in));
    EXPECT_FALSE(mVFileGuard::ReadFlag(in));
    EXPECT_FALSE(mVFileGuard::ReadFlag(in));
    EXPECT_TRUE(in.fail());
}

TEST(mVFileGuard, WriteStringStopsAtZeroByte)
{
    std::ostringstream out;
    mVFileGuard::WriteString(out, "");
    // Five bytes go in, but the count written is 2: it covers the bytes before the zero, so count
    // and content stay in step.
    mVFileGuard::WriteString(out, std::string("ab\0cd", 5));
    EXPECT_EQ(out.str(), Le<int32_t>(0) + Le<int32_t>(2) + "ab");
}

TEST(mVFileGuard, ReadString)
{
    // The count of five is consumed in full although the result stops at the zero byte. Otherwise
    // the next call would start inside this string and misread its count.
    std::istringstream good(Le<int32_t>(5) + std::string("ab\0cd", 5) + Le<int32_t>(0));
    EXPECT_EQ(mVFileGuard::ReadString(good), "ab");
    EXPECT_EQ(mVFileGuard::ReadString(good), "");
    EXPECT_TRUE(good.good());

    // A negative count, a count one above the bytes left, a huge count, and a count that is itself
    // cut off. Each gives an empty text, which is also a valid result, so the failed stream is
    // what marks the error.
    const std::string bad[] = {Le<int32_t>(-1) + "abcd", Le<int32_t>(5) + "abcd",
                               Le<int32_t>(0x7FFFFFFF), std::string("\1\0", 2)};
    for (const std::string& bytes : bad)
    {
        std::istringstream in(bytes);
        EXPECT_EQ(mVFileGuard::ReadString(in), "");
        EXPECT_TRUE(in.fail());
    }
}

TEST(mVFileGuard, ReadMVPVersion)
{
    EXPECT_EQ(mVFileGuard::ReadMVPVersion("1.0"), 0x501);
    EXPECT_EQ(mVFileGuard::ReadMVPVersion("2.0"), 0x502);
    // The match is on the exact text. Opening a plan file is more lenient, where a header with
    // "2.000000" still gets 0x502.
    EXPECT_EQ(mVFileGuard::ReadMVPVersion("2.000000"), 0);
    EXPECT_EQ(mVFileGuard::ReadMVPVersion(""), 0);
}

TEST(mVFileGuard, VersionStringToInt)
{
    // The first number goes into the high byte and the second into the low byte: "1.2" gives 1 *
    // 256 + 2 = 0x102. An empty text counts as 1.0.
    EXPECT_EQ(mVFileGuardPeer::VersionStringToInt(""), 0x100u);
    EXPECT_EQ(mVFileGuardPeer::VersionStringToInt("1.2"), 0x102u);
    EXPECT_EQ(mVFileGuardPeer::VersionStringToInt("2.0"), 0x200u);
    // The messages are GBK bytes.
    const struct
    {
        // The text to convert and the exact bytes of the expected message. An empty segment is
        // reported before the segment count is judged, since "1..2" does not get the message of
        // "1.2.3". The non-digit message ends with the whole text, the range message with the
        // offending segment.
        const char* text;
        std::string message;
    } bad[] = {
        {"1..2", "\xb0\xe6\xb1\xbe\xba\xc5\xb8\xf1\xca\xbd\xb4\xed\xce\xf3\xa3\xba\xb4\xe6\xd4\xda"
                 "\xbf\xd5\xb6\xce"},
        {"1.a", "\xb0\xe6\xb1\xbe\xba\xc5\xb0\xfc\xba\xac\xb7\xc7\xca\xfd\xd7\xd6\xd7\xd6\xb7\xfb"
                "\xa3\xba"
                "1.a"},
        {"1.256", "\xb0\xe6\xb1\xbe\xba\xc5\xb6\xce\xb3\xac\xb3\xf6\xb7\xb6\xce\xa7 (0-255)\xa3\xba"
                  "256"},
        {"1", "\xb0\xe6\xb1\xbe\xba\xc5\xb6\xce\xca\xfd\xb1\xd8\xd0\xeb\xd4\xda 2\xb6\xce"},
        {"1.2.3", "\xb0\xe6\xb1\xbe\xba\xc5\xb6\xce\xca\xfd\xb1\xd8\xd0\xeb\xd4\xda 2\xb6\xce"},
    };
    for (const auto& c : bad)
    {
        try
        {
            mVFileGuardPeer::VersionStringToInt(c.text);
            // Reached when nothing was thrown, which would otherwise pass unnoticed.
            ADD_FAILURE() << c.text;
        }
        catch (const std::invalid_argument& e)
        {
            EXPECT_EQ(std::string(e.what()), c.message) << c.text;
        }
    }
    // A number too large to convert leaves as out_of_range, which a handler for invalid_argument
    // does not catch.
    EXPECT_THROW(mVFileGuardPeer::VersionStringToInt("1.99999999999"), std::out_of_range);
}
} // namespace
