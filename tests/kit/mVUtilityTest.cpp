/*
 * Pins down the text, byte-order, time and file helpers of mVUtility. The formatting and parsing
 * tests compare results with tables of exact strings, so rounding, signs and empty segments all
 * count. The time test switches the process time zone and puts it back at the end. The folder
 * tests share a fixture that makes a fresh temporary directory for each test and removes it with
 * its contents.
 */
#include "kit/mVUtility.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
const std::string kDeg = "\xC2\xB0";

struct Label
{
    std::string got;
    std::string want;
};
} // namespace

TEST(mVUtility, MeasurementLabels)
{
    // A distance that rounds to zero loses its minus sign, so -0.001 gives 0.00. The gap 0.25 is
    // an exact tie in binary and goes to the even digit, 0.2. FormatIPR drops the leading zero of
    // 0.3 and 0.0 but keeps it in -0.3.
    const Label cases[] = {
        {mVUtility::FormatAngle(12.46), "12.5" + kDeg},
        {mVUtility::FormatDistance(-0.001), "0.00"},
        {mVUtility::FormatDistance(-0.5), "-0.50"},
        {mVUtility::FormatDistance(3.14159), "3.14"},
        {mVUtility::FormatGap(0.25), "0.2"},
        {mVUtility::FormatGap(-1.26), "-1.3"},
        {mVUtility::FormatIPR(0.3), ".3"},
        {mVUtility::FormatIPR(0.0), ".0"},
        {mVUtility::FormatIPR(-0.3), "-0.3"},
        {mVUtility::FormatIPR(10.4), "10.4"},
    };
    for (const Label& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(mVUtility, ToothMovementLabels)
{
    // The sign is shown as a letter, not a minus. For translation kind 1 the letter also depends
    // on the tooth: 0.5 gives L on 11 but B on 21, while -0.5 gives B on 36 and L on 46. Amounts
    // that would print as zero become two dashes, and the unknown kinds 7 and 9 print the amount
    // without a letter.
    const Label cases[] = {
        {mVUtility::FormatToothRotate(0, 2.0), "2.0" + kDeg + "M"},
        {mVUtility::FormatToothRotate(0, -2.0), "2.0" + kDeg + "D"},
        {mVUtility::FormatToothRotate(1, -3.26), "3.3" + kDeg + "D"},
        {mVUtility::FormatToothRotate(2, 4.0), "4.0" + kDeg + "B"},
        {mVUtility::FormatToothRotate(2, -4.0), "4.0" + kDeg + "L"},
        {mVUtility::FormatToothRotate(2, 0.04), "--"},
        {mVUtility::FormatToothRotate(2, 0.0), "--"},
        {mVUtility::FormatToothRotate(7, 5.0), "5.0"},
        {mVUtility::FormatToothTranslate(0, 1.0, 11), "1.00 M"},
        {mVUtility::FormatToothTranslate(0, -1.0, 11), "1.00 D"},
        {mVUtility::FormatToothTranslate(1, 0.5, 11), "0.50 L"},
        {mVUtility::FormatToothTranslate(1, 0.5, 21), "0.50 B"},
        {mVUtility::FormatToothTranslate(1, -0.5, 36), "0.50 B"},
        {mVUtility::FormatToothTranslate(1, -0.5, 46), "0.50 L"},
        {mVUtility::FormatToothTranslate(1, 0.5, 30), "0.50 B"},
        {mVUtility::FormatToothTranslate(0, 0.004, 11), "--"},
        {mVUtility::FormatToothTranslate(2, -1.234, 46), "1.23 E"},
        {mVUtility::FormatToothTranslate(2, 1.0, 46), "1.00 I"},
        {mVUtility::FormatToothTranslate(9, 1.0, 46), "1.00"},
    };
    for (const Label& c : cases)
        EXPECT_EQ(c.got, c.want);
}

TEST(mVUtility, SplitStringDropsInnerEmptySegmentsButNotTheLast)
{
    // In the first case the empty pieces before a and between the two commas are dropped, but the
    // one after the last comma is kept. Empty text still yields one empty piece.
    const struct
    {
        std::string text;
        std::vector<std::string> appended;
    } cases[] = {
        {",a,,b,", {"a", "b", ""}},
        {"whole text", {"whole text"}},
        {"", {""}},
        {"a#b#c", {"a", "b", "c"}},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> out{"kept"};
        // The separator is # when the text contains one, otherwise a comma; the existing entry
        // must survive in front.
        mVUtility::SplitString(c.text, c.text.find('#') != std::string::npos ? '#' : ',', out);
        std::vector<std::string> want{"kept"};
        want.insert(want.end(), c.appended.begin(), c.appended.end());
        EXPECT_EQ(out, want) << c.text;
    }
}

TEST(mVUtility, ExtensionAndDomain)
{
    EXPECT_EQ(mVUtility::GetExtension("/cases/P1.MVD"), "mvd");
    // The last dot of the whole path counts, even one inside a folder name.
    EXPECT_EQ(mVUtility::GetExtension("scan.old/readme"), "old/readme");
    EXPECT_EQ(mVUtility::GetExtension("/cases/readme"), "");
    EXPECT_EQ(mVUtility::GetExtension("a.b.TaR"), "tar");

    EXPECT_EQ(mVUtility::GetDomain("https://host.example/api/v1"), "host.example/api/v1");
    EXPECT_EQ(mVUtility::GetDomain("http://host.example/x"), "host.example/x");
    // Only the first scheme is cut out; the text before it and the second scheme stay.
    EXPECT_EQ(mVUtility::GetDomain("see https://a/b https://c"), "see a/b https://c");
    EXPECT_EQ(mVUtility::GetDomain("host.example"), "host.example");
}

TEST(mVUtility, ByteOrderAndTrim)
{
    EXPECT_EQ(mVUtility::FlipDWORD(0x11223344u), 0x44332211u);
    EXPECT_EQ(mVUtility::FlipWORD(0xA1B2u), 0xB2A1u);
    EXPECT_FALSE(mVUtility::IsBigEndian());

    std::string a = " \t x y \r\n";
    // Each trim function gets its own copy, so one that edits its argument cannot disturb the next
    // check.
    std::string b = a;
    std::string c = a;
    EXPECT_EQ(mVUtility::trim(a), "x y");
    EXPECT_EQ(mVUtility::ltrim(b), "x y \r\n");
    EXPECT_EQ(mVUtility::rtrim(c), " \t x y");
    std::string blank = "  ";
    EXPECT_EQ(mVUtility::trim(blank), "");
}

namespace
{
std::string FormatGmt(std::time_t t)
{
    std::tm tm{};
    gmtime_r(&t, &tm);
    char text[32];
    std::strftime(text, sizeof text, "%Y/%m/%d-%H:%M:%S", &tm);
    return text;
}

// GetNowTime under TZ, with the time it was taken; retried across a second boundary.
std::string NowUnder(const char* tz, std::time_t& at)
{
    setenv("TZ", tz, 1);
    tzset();
    for (;;)
    {
        const std::time_t before = std::time(nullptr);
        const std::string text = mVUtility::GetNowTime();
        // An unchanged second means that the text was made within it; otherwise it could belong to
        // either second, so try again.
        if (std::time(nullptr) == before)
        {
            at = before;
            return text;
        }
    }
}
} // namespace

TEST(mVUtility, NowTimeIsLocalTimeInItsFormat)
{
    const char* saved = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer that getenv returned.
    const std::string old = saved != nullptr ? saved : "";
    // POSIX TZ signs: EST5 is five hours west of Greenwich, JST-9 nine hours east.
    const struct
    {
        const char* tz;
        // Seconds to add to UTC, with the sign opposite to the TZ string: EST5 gives -5 * 3600 =
        // -18000.
        long offset;
    } zones[] = {{"UTC0", 0}, {"EST5", -5 * 3600}, {"JST-9", 9 * 3600}};
    for (const auto& z : zones)
    {
        std::time_t at = 0;
        const std::string text = NowUnder(z.tz, at);
        EXPECT_EQ(text, FormatGmt(at + z.offset)) << z.tz;
    }
    // An unset variable is removed again rather than left behind as an empty one.
    if (saved != nullptr)
        setenv("TZ", old.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

namespace
{
class mVUtilityFolder : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X characters in place, so this has to be a writable array.
        char pattern[] = "/tmp/mvwalkXXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { fs::remove_all(m_dir); }
    void Touch(const std::string& name, std::size_t bytes = 0) const
    {
        // The temporary stream closes at the end of the statement, so the file is complete before
        // the test looks at it.
        std::ofstream(m_dir / name, std::ios::binary) << std::string(bytes, 'x');
    }
    std::string P(const std::string& name) const { return m_dir.string() + "/" + name; }

    fs::path m_dir;
};
} // namespace

TEST_F(mVUtilityFolder, WalkerListsOneLevelInCaseBlindOrderWithoutHiddenEntries)
{
    for (const char* name : {"b.mvp", "A.mvp", "c.MVP", ".hidden.mvp", "e.mvd"})
        Touch(name);
    fs::create_directory(m_dir / "D.mvp");
    fs::create_directory(m_dir / ".hiddendir");
    fs::create_directory(m_dir / "sub");
    Touch("sub/z.mvp");

    std::vector<std::string> all{"kept"};
    mVUtility::WalkerFolder(m_dir.string(), all);
    // Plain byte order would put D.mvp before b.mvp. The directory sub is listed, but not the file
    // inside it.
    EXPECT_EQ(all, (std::vector<std::string>{"kept", P("A.mvp"), P("b.mvp"), P("c.MVP"), P("D.mvp"),
                                             P("e.mvd"), P("sub")}));

    std::vector<std::string> plans;
    mVUtility::WalkerFolder(m_dir.string(), "mvp", plans);
    EXPECT_EQ(plans, (std::vector<std::string>{P("A.mvp"), P("b.mvp"), P("c.MVP"), P("D.mvp")}));

    std::vector<std::string> upper;
    // The wanted extension must be lower case: mvp also finds c.MVP, while MVP finds nothing.
    mVUtility::WalkerFolder(m_dir.string(), "MVP", upper);
    EXPECT_TRUE(upper.empty());
}

TEST_F(mVUtilityFolder, MissingFolderAddsNothing)
{
    std::vector<std::string> out{"kept"};
    mVUtility::WalkerFolder(P("missing"), out);
    mVUtility::WalkerFolder(P("missing"), "mvp", out);
    mVUtility::WalkerFolder("", out);
    EXPECT_EQ(out, std::vector<std::string>{"kept"});
    EXPECT_EQ(mVUtility::TryFindSingleFile(P("missing"), mV::PlanFile), "");
}

TEST_F(mVUtilityFolder, TryFindSingleFileWantsExactlyOneOfTheKind)
{
    Touch("case.mvp");
    Touch("case.mvd");
    EXPECT_EQ(mVUtility::TryFindSingleFile(m_dir.string(), mV::PlanFile), P("case.mvp"));
    EXPECT_EQ(mVUtility::TryFindSingleFile(m_dir.string(), mV::MeasureFile), "");
    Touch("other.mvp");
    // A second plan file makes the choice ambiguous, which gives the same empty result as finding
    // none.
    EXPECT_EQ(mVUtility::TryFindSingleFile(m_dir.string(), mV::PlanFile), "");
}

TEST_F(mVUtilityFolder, FileSize)
{
    Touch("ten.bin", 10);
    Touch("empty.bin");
    EXPECT_EQ(mVUtility::GetFileSize(P("ten.bin")), 10);
    EXPECT_EQ(mVUtility::GetFileSize(P("empty.bin")), 0);
    // -1 tells a missing file from an empty one, which gives 0.
    EXPECT_EQ(mVUtility::GetFileSize(P("missing.bin")), -1);
}
