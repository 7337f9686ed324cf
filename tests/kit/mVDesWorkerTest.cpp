/*
 * Checks the DES worker, which turns text into upper-case hex digits and back, against reference
 * ciphers and at its limits. Text and keys go in as C strings, and blocks of eight bytes are
 * enciphered independently, the last one filled up with zero bytes. Those zeros end the deciphered
 * C string, so the padding vanishes on the way back. Input that the worker refuses gives an empty
 * string.
 */
#include "kit/mVDesWorker.h"

#include "kit/mVCommonCache.h"

#include <gtest/gtest.h>
#include <string>

namespace
{
std::string Enc(const std::string& text, const std::string& key)
{
    mVDesWorker worker;
    // The string is built before the temporary result is destroyed, so the caller gets its own
    // copy.
    return worker.Encrypt(text.c_str(), key.c_str()).get();
}

std::string Dec(const std::string& hex, const std::string& key)
{
    mVDesWorker worker;
    return worker.Decrypt(hex.c_str(), key.c_str()).get();
}

// Ten bytes, of which the cipher uses the first eight.
const std::string kCaseKey = "MolvexCase";

struct Vector
{
    const char* name;
    std::string key;
    std::string plain;
    std::string cipher;
};

// gtest finds this overload by the argument's type and prints the name in failures instead of the
// raw key and cipher bytes.
void PrintTo(const Vector& c, std::ostream* os)
{
    *os << c.name;
}

// FIPS known-answer block and the FIPS 81 ECB example; the others were produced with
// `openssl enc -des-ecb -nopad -provider legacy` on the zero-padded text.
const Vector kVectors[] = {
    {"KnownAnswer", "\x13\x34\x57\x79\x9B\xBC\xDF\xF1", "\x01\x23\x45\x67\x89\xAB\xCD\xEF",
     "85E813540F0AB405"},
    {"Fips81", "\x01\x23\x45\x67\x89\xAB\xCD\xEF", "Now is the time for all ",
     "3FA40E8A984D48156A271787AB8883F9893D51EC4B563B53"},
    {"OneDigit", kCaseKey, "7", "5C10C93AE51120CD"},
    {"ThreeDigits", kCaseKey, "998", "2E10311D3BE8032F"},
    {"OneFullBlock", kCaseKey, "Abcdefgh", "C4EB3FD5016BEDDD"},
    {"NineBlocks", kCaseKey,
     "The quick brown fox jumps over the lazy dog, 0123456789 ~!@#$%^&*()_+|",
     "53A5F6E8AA8007839FE8E9628F5E6F7D83D42A17C16C8237178700F395D8D7A6BDD9B5E84B7B9898BFCF80"
     "60F72E58DEEDFF3A91910B52C223CE9714FC8871458A831647C4FF66F1"},
};

class DesVector : public ::testing::TestWithParam<Vector>
{
};
} // namespace

TEST_P(DesVector, EnciphersToTheReferenceAndBack)
{
    const Vector& v = GetParam();
    EXPECT_EQ(Enc(v.plain, v.key), v.cipher);
    EXPECT_EQ(Dec(v.cipher, v.key), v.plain);
}

// gtest needs these names to be unique and made of letters, digits or underscores, so a new
// vector's name must be too.
INSTANTIATE_TEST_SUITE_P(mVDesWorker, DesVector, ::testing::ValuesIn(kVectors),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(mVDesWorker, EveryVerifyNumberRoundTripsUnderTheCaseKey)
{
    const std::string key = mVCommonCache::GetInstance()->GetCompanyName();
    mVDesWorker worker; // one worker for many calls: no call leaks into the next
    for (int n = 0; n <= 998; ++n)
    {
        const std::string text = std::to_string(n);
        const std::string code = worker.Encrypt(text.c_str(), key.c_str()).get();
        // Up to three digits fit one block of eight bytes, which is 16 hex digits.
        ASSERT_EQ(code.size(), 16u) << n;
        ASSERT_EQ(worker.Decrypt(code.c_str(), key.c_str()).get(), text) << n;
    }
}

TEST(mVDesWorker, CipherLengthIsSixteenDigitsPerStartedBlock)
{
    const struct
    {
        std::size_t length;
        // A full block gets no extra padding block: 8 bytes give 16 digits and 9 bytes give 32.
        // Empty text gives no block.
        std::size_t digits;
    } cases[] = {{0, 0}, {1, 16}, {7, 16}, {8, 16}, {9, 32}, {16, 32}, {17, 48}};
    for (const auto& c : cases)
    {
        const std::string code = Enc(std::string(c.length, 'q'), kCaseKey);
        EXPECT_EQ(code.size(), c.digits) << c.length;
        EXPECT_EQ(code.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        EXPECT_EQ(Dec(code, kCaseKey), std::string(c.length, 'q'));
    }
}

TEST(mVDesWorker, EmptyHexDeciphersToEmptyText)
{
    EXPECT_EQ(Dec("", kCaseKey), "");
}

TEST(mVDesWorker, OnlyTheFirstEightKeyBytesWithoutTheirLowBitsCount)
{
    const std::string code = Enc("123", "MolvexCase");
    // The keys differ from the ninth byte on, which the cipher ignores.
    EXPECT_EQ(Enc("123", "MolvexCaXYZ"), code);
    // 'M' ^ 1 = 'L', 'o' ^ 1 = 'n': only the parity bits differ.
    EXPECT_EQ(Enc("123", "LnlvexCa"), code);
    // The eighth byte does count: 'b' is 0x62 and 'd' is 0x64, which differ above the low bit. The
    // \x01 is a ninth byte and has no effect.
    EXPECT_NE(Enc("123", "MolvexCb\x01"), Enc("123", "MolvexCd"));
}

TEST(mVDesWorker, AnotherKeyGivesOtherBytes)
{
    const std::string code = Enc("517", kCaseKey);
    EXPECT_NE(Dec(code, "Otherkey!!"), "517");
}

TEST(mVDesWorker, LowerCaseDigitsDecipherLikeUpperCase)
{
    // This is the cipher of the ThreeDigits vector in lower case.
    EXPECT_EQ(Dec("2e10311d3be8032f", kCaseKey), "998");
}

// The expected text has ten bytes, eight from the full block and 18 / 2 + 1 - 8 = 2 from the tail.
TEST(mVDesWorker, OddDigitCountIsPaddedWithZeroDigits)
{
    // 18 digits: one block and the two-byte tail AB 00, deciphered from AB and six zero
    // bytes; openssl gives 48 86 ... for the block AB00000000000000.
    EXPECT_EQ(Dec("C4EB3FD5016BEDDDAB", kCaseKey), "Abcdefgh\x48\x86");
}

TEST(mVDesWorker, AnyCharactersDecipherToSomeText)
{
    const std::string junk = "zz!!~~\x80\xff#G";
    mVDesWorker worker;
    const std::string plain = worker.Decrypt(junk.c_str(), kCaseKey.c_str()).get();
    // Ten characters may give at most 10 / 2 + 1 = 6 bytes. The text itself is left open, as the
    // characters are not hex digits.
    EXPECT_LE(plain.size(), junk.size() / 2 + 1);
}

TEST(mVDesWorker, InputsBeyondTheLimitsGiveEmptyResults)
{
    const std::string longest(mVDesWorker::MaxTextBytes, 'x');
    const std::string code = Enc(longest, kCaseKey);
    // The two limits belong together: the longest text must encipher to exactly the longest hex
    // that Decrypt accepts, so changing one means changing the other.
    ASSERT_EQ(code.size(), mVDesWorker::MaxHexDigits);
    EXPECT_EQ(Dec(code, kCaseKey), longest);

    EXPECT_EQ(Enc(longest + "x", kCaseKey), "");
    EXPECT_EQ(Dec(code + "0", kCaseKey), "");
}

TEST(mVDesWorker, ShortOrMissingKeysAndTextsGiveEmptyResults)
{
    mVDesWorker worker;
    // EXPECT_STREQ tells a null pointer from "", so a refusal must still return a readable empty
    // string. This key is one byte short of the eight needed.
    EXPECT_STREQ(worker.Encrypt("123", "short7!").get(), "");
    EXPECT_STREQ(worker.Decrypt("2E10311D3BE8032F", "").get(), "");
    EXPECT_STREQ(worker.Encrypt(nullptr, "MolvexCase").get(), "");
    EXPECT_STREQ(worker.Encrypt("123", nullptr).get(), "");
    EXPECT_STREQ(worker.Decrypt(nullptr, "MolvexCase").get(), "");
}
