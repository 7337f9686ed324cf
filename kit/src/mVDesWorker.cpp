/*
 * Enciphers text into upper-case hex digits and back with DES, each 8-byte block independently of
 * the others. Inside, every bit takes one array element, most significant bit first, so that
 * permutations become table look-ups. Encrypt and Decrypt check their input, derive the sixteen
 * subkeys, run the blocks through Crypt and read the outcome from member buffers. Because subkeys
 * and buffers live in the object, two calls on one object must not overlap.
 */
#include "kit/mVDesWorker.h"

#include <cstring>
#include <vector>

namespace
{
// The standard's tables, 1-based bit positions as the standard prints them.
const unsigned char kIP[64] = {58, 50, 42, 34, 26, 18, 10, 2, 60, 52, 44, 36, 28, 20, 12, 4,
                               62, 54, 46, 38, 30, 22, 14, 6, 64, 56, 48, 40, 32, 24, 16, 8,
                               57, 49, 41, 33, 25, 17, 9,  1, 59, 51, 43, 35, 27, 19, 11, 3,
                               61, 53, 45, 37, 29, 21, 13, 5, 63, 55, 47, 39, 31, 23, 15, 7};
// Undoes kIP: kIP moves bit 58 to position 1, and entry 58 here is 1, which moves it back.
const unsigned char kIPInverse[64] = {40, 8, 48, 16, 56, 24, 64, 32, 39, 7, 47, 15, 55, 23, 63, 31,
                                      38, 6, 46, 14, 54, 22, 62, 30, 37, 5, 45, 13, 53, 21, 61, 29,
                                      36, 4, 44, 12, 52, 20, 60, 28, 35, 3, 43, 11, 51, 19, 59, 27,
                                      34, 2, 42, 10, 50, 18, 58, 26, 33, 1, 41, 9,  49, 17, 57, 25};
// Widens 32 bits to 48: each group of six is four bits plus the neighbour on either side, wrapping
// round at the ends, hence 32 at the start and 1 at the end.
const unsigned char kE[48] = {32, 1,  2,  3,  4,  5,  4,  5,  6,  7,  8,  9,  8,  9,  10, 11,
                              12, 13, 12, 13, 14, 15, 16, 17, 16, 17, 18, 19, 20, 21, 20, 21,
                              22, 23, 24, 25, 24, 25, 26, 27, 28, 29, 28, 29, 30, 31, 32, 1};
const unsigned char kP[32] = {16, 7, 20, 21, 29, 12, 28, 17, 1,  15, 23, 26, 5,  18, 31, 10,
                              2,  8, 24, 14, 32, 27, 3,  9,  19, 13, 30, 6,  22, 11, 4,  25};
// Bits 8, 16 and so on up to 64 do not appear, so the lowest bit of each key byte has no influence
// on the subkeys.
const unsigned char kPC1[56] = {57, 49, 41, 33, 25, 17, 9,  1,  58, 50, 42, 34, 26, 18,
                                10, 2,  59, 51, 43, 35, 27, 19, 11, 3,  60, 52, 44, 36,
                                63, 55, 47, 39, 31, 23, 15, 7,  62, 54, 46, 38, 30, 22,
                                14, 6,  61, 53, 45, 37, 29, 21, 13, 5,  28, 20, 12, 4};
const unsigned char kPC2[48] = {14, 17, 11, 24, 1,  5,  3,  28, 15, 6,  21, 10, 23, 19, 12, 4,
                                26, 8,  16, 7,  27, 20, 13, 2,  41, 52, 31, 37, 47, 55, 30, 40,
                                51, 45, 33, 48, 44, 49, 39, 56, 34, 53, 46, 42, 50, 36, 29, 32};
// The shifts add up to 28, so after the last round both key halves are back where they began.
const unsigned char kShifts[16] = {1, 1, 2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 2, 2, 2, 1};
const unsigned char kS[8][4][16] = {{{14, 4, 13, 1, 2, 15, 11, 8, 3, 10, 6, 12, 5, 9, 0, 7},
                                     {0, 15, 7, 4, 14, 2, 13, 1, 10, 6, 12, 11, 9, 5, 3, 8},
                                     {4, 1, 14, 8, 13, 6, 2, 11, 15, 12, 9, 7, 3, 10, 5, 0},
                                     {15, 12, 8, 2, 4, 9, 1, 7, 5, 11, 3, 14, 10, 0, 6, 13}},
                                    {{15, 1, 8, 14, 6, 11, 3, 4, 9, 7, 2, 13, 12, 0, 5, 10},
                                     {3, 13, 4, 7, 15, 2, 8, 14, 12, 0, 1, 10, 6, 9, 11, 5},
                                     {0, 14, 7, 11, 10, 4, 13, 1, 5, 8, 12, 6, 9, 3, 2, 15},
                                     {13, 8, 10, 1, 3, 15, 4, 2, 11, 6, 7, 12, 0, 5, 14, 9}},
                                    {{10, 0, 9, 14, 6, 3, 15, 5, 1, 13, 12, 7, 11, 4, 2, 8},
                                     {13, 7, 0, 9, 3, 4, 6, 10, 2, 8, 5, 14, 12, 11, 15, 1},
                                     {13, 6, 4, 9, 8, 15, 3, 0, 11, 1, 2, 12, 5, 10, 14, 7},
                                     {1, 10, 13, 0, 6, 9, 8, 7, 4, 15, 14, 3, 11, 5, 2, 12}},
                                    {{7, 13, 14, 3, 0, 6, 9, 10, 1, 2, 8, 5, 11, 12, 4, 15},
                                     {13, 8, 11, 5, 6, 15, 0, 3, 4, 7, 2, 12, 1, 10, 14, 9},
                                     {10, 6, 9, 0, 12, 11, 7, 13, 15, 1, 3, 14, 5, 2, 8, 4},
                                     {3, 15, 0, 6, 10, 1, 13, 8, 9, 4, 5, 11, 12, 7, 2, 14}},
                                    {{2, 12, 4, 1, 7, 10, 11, 6, 8, 5, 3, 15, 13, 0, 14, 9},
                                     {14, 11, 2, 12, 4, 7, 13, 1, 5, 0, 15, 10, 3, 9, 8, 6},
                                     {4, 2, 1, 11, 10, 13, 7, 8, 15, 9, 12, 5, 6, 3, 0, 14},
                                     {11, 8, 12, 7, 1, 14, 2, 13, 6, 15, 0, 9, 10, 4, 5, 3}},
                                    {{12, 1, 10, 15, 9, 2, 6, 8, 0, 13, 3, 4, 14, 7, 5, 11},
                                     {10, 15, 4, 2, 7, 12, 9, 5, 6, 1, 13, 14, 0, 11, 3, 8},
                                     {9, 14, 15, 5, 2, 8, 12, 3, 7, 0, 4, 10, 1, 13, 11, 6},
                                     {4, 3, 2, 12, 9, 5, 15, 10, 11, 14, 1, 7, 6, 0, 8, 13}},
                                    {{4, 11, 2, 14, 15, 0, 8, 13, 3, 12, 9, 7, 5, 10, 6, 1},
                                     {13, 0, 11, 7, 4, 9, 1, 10, 14, 3, 5, 12, 2, 15, 8, 6},
                                     {1, 4, 11, 13, 12, 3, 7, 14, 10, 15, 6, 8, 0, 5, 9, 2},
                                     {6, 11, 13, 8, 1, 4, 10, 7, 9, 5, 0, 15, 14, 2, 3, 12}},
                                    {{13, 2, 8, 4, 6, 15, 11, 1, 10, 9, 3, 14, 5, 0, 12, 7},
                                     {1, 15, 13, 8, 10, 3, 7, 4, 12, 5, 6, 11, 0, 14, 9, 2},
                                     {7, 11, 4, 1, 9, 12, 14, 2, 0, 6, 10, 13, 15, 3, 5, 8},
                                     {2, 1, 14, 7, 4, 10, 8, 13, 15, 12, 9, 0, 3, 5, 6, 11}}};

// The table's length decides how many elements are written. in and out must not overlap, since out
// is filled while in is still being read.
template <std::size_t N, typename T>
void Permute(const unsigned char (&table)[N], const T* in, T* out)
{
    for (std::size_t i = 0; i < N; ++i)
        out[i] = in[table[i] - 1];
}

void RotateLeft(unsigned char* half28, int count)
{
    unsigned char tmp[28];
    for (int i = 0; i < 28; ++i)
        tmp[i] = half28[(i + count) % 28];
    std::memcpy(half28, tmp, 28);
}

// Refused input yields this empty string instead of null, so a caller can read the result without
// a null check. Encrypting an empty text gives the same result.
std::unique_ptr<char[]> EmptyText()
{
    return std::make_unique<char[]>(1);
}

// True when key holds at least eight bytes before its terminator.
bool KeyIsUsable(const char* key)
{
    return key != nullptr && std::strlen(key) >= 8;
}
} // namespace

mVDesWorker::mVDesWorker()
{
    std::memset(m_subKeys, 0, sizeof m_subKeys);
    std::memset(m_cipherBits, 0, sizeof m_cipherBits);
    std::memset(m_plainBits, 0, sizeof m_plainBits);
    std::memset(m_cipherBytes, 0, sizeof m_cipherBytes);
    std::memset(m_plainBytes, 0, sizeof m_plainBytes);
    std::memset(m_cipherAny, 0, sizeof m_cipherAny);
    std::memset(m_plainAny, 0, sizeof m_plainAny);
}

// The result has two hex digits per byte of the padded text: 9 characters fill two blocks, 16
// bytes, and give 32 digits and a terminator.
std::unique_ptr<char[]> mVDesWorker::Encrypt(const char* text, const char* key)
{
    if (text == nullptr || !KeyIsUsable(key))
        return EmptyText();
    // Scanning one byte past the limit is enough to tell a text that just fits from one that is
    // too long.
    const std::size_t n = strnlen(text, MaxTextBytes + 1);
    if (n > MaxTextBytes)
        return EmptyText();

    InitializeKey(key);
    EncryptAnyLength(reinterpret_cast<const unsigned char*>(text), n);

    // The length is computed, not measured, because cipher bytes may include zeros.
    const std::size_t cipherBytes = (n + 7) / 8 * 8;
    std::vector<Bit> bits(cipherBytes * 8);
    Bytes2Bits(m_cipherAny, bits.data(), bits.size());
    auto result = std::make_unique<char[]>(cipherBytes * 2 + 1);
    Bits2Hex(result.get(), bits.data(), bits.size());
    return result;
}

std::unique_ptr<char[]> mVDesWorker::Decrypt(const char* hex, const char* key)
{
    if (hex == nullptr || !KeyIsUsable(key))
        return EmptyText();
    const std::size_t d = strnlen(hex, MaxHexDigits + 1);
    if (d == 0 || d > MaxHexDigits)
        return EmptyText();

    InitializeKey(key);
    // Rounds the digit count up to a multiple of four, so that it makes whole bytes: 5 digits
    // become 8, which is 4 bytes. The added zero characters turn into zero digits in Hex2Bits,
    // which also overwrites its input and therefore needs this copy.
    const std::size_t g = (d + 3) / 4 * 4;
    std::vector<char> digits(g, 0);
    std::memcpy(digits.data(), hex, d);
    std::vector<Bit> bits(g * 4);
    Hex2Bits(digits.data(), bits.data(), bits.size());
    std::vector<unsigned char> bytes(g / 2);
    Bits2Bytes(bytes.data(), bits.data(), bits.size());
    DecryptAnyLength(bytes.data(), bytes.size());

    // The text ends at the first zero byte, which strips the zero padding added by
    // EncryptAnyLength. DecryptAnyLength's own terminator stops the search when the last block was
    // full.
    const std::size_t plainLength = std::strlen(reinterpret_cast<const char*>(m_plainAny));
    auto result = std::make_unique<char[]>(plainLength + 1);
    std::memcpy(result.get(), m_plainAny, plainLength);
    return result;
}

// Reads exactly eight bytes, which is why the callers check the key's length first. Bytes after
// the eighth have no effect.
void mVDesWorker::InitializeKey(const char* key)
{
    Bit bits64[64];
    Bytes2Bits(reinterpret_cast<const unsigned char*>(key), bits64, 64);
    Bit bits56[56];
    Permute(kPC1, bits64, bits56);
    CreateSubKey(bits56);
}

// The rotations accumulate in cd, so the subkeys must be made in round order. The two 28-bit
// halves rotate separately and are joined only when kPC2 picks the 48 bits of a round.
void mVDesWorker::CreateSubKey(const Bit* bits56)
{
    Bit cd[56];
    std::memcpy(cd, bits56, 56);
    for (int round = 0; round < 16; ++round)
    {
        RotateLeft(cd, kShifts[round]);
        RotateLeft(cd + 28, kShifts[round]);
        Permute(kPC2, cd, m_subKeys[round]);
    }
}

// Both directions run the same sixteen rounds; deciphering merely takes the subkeys from last to
// first.
void mVDesWorker::Crypt(const unsigned char* block, bool forward, Bit* outBits,
                        unsigned char* outBytes)
{
    Bit bits[64];
    Bytes2Bits(block, bits, 64);
    Bit lr[64];
    InitialPermuteData(bits, lr);
    Bit* left = lr;
    Bit* right = lr + 32;
    for (int i = 0; i < 16; ++i)
        FunctionF(left, right, forward ? i : 15 - i);
    // The standard's final swap: R16 comes first.
    Bit swapped[64];
    // Without this swap, running the rounds again with reversed subkeys would not restore the
    // block.
    std::memcpy(swapped, right, 32);
    std::memcpy(swapped + 32, left, 32);
    Permute(kIPInverse, swapped, outBits);
    Bits2Bytes(outBytes, outBits, 64);
}

// The result stays in m_cipherBits and m_cipherBytes until the next block overwrites it, so it has
// to be copied out after each call.
void mVDesWorker::EncryptData(const unsigned char* block)
{
    Crypt(block, true, m_cipherBits, m_cipherBytes);
}

void mVDesWorker::DecryptData(const unsigned char* block)
{
    Crypt(block, false, m_plainBits, m_plainBytes);
}

// m_cipherAny must have room for length rounded up to a multiple of eight, plus the terminator. A
// length that is already a multiple of eight gets no extra padding block.
void mVDesWorker::EncryptAnyLength(const unsigned char* bytes, std::size_t length)
{
    std::size_t done = 0;
    for (; done + 8 <= length; done += 8)
    {
        EncryptData(bytes + done);
        std::memcpy(m_cipherAny + done, m_cipherBytes, 8);
    }
    if (done < length)
    {
        // Zero bytes fill the rest of the block; a 3-byte tail is followed by five of them.
        unsigned char last[8] = {};
        std::memcpy(last, bytes + done, length - done);
        EncryptData(last);
        std::memcpy(m_cipherAny + done, m_cipherBytes, 8);
        done += 8;
    }
    m_cipherAny[done] = 0;
}

void mVDesWorker::DecryptAnyLength(const unsigned char* bytes, std::size_t length)
{
    std::size_t done = 0;
    for (; done + 8 <= length; done += 8)
    {
        DecryptData(bytes + done);
        std::memcpy(m_plainAny + done, m_plainBytes, 8);
    }
    if (done < length)
    {
        // A short tail is deciphered as if padded with zero bytes; only its own bytes count.
        const std::size_t rest = length - done;
        unsigned char last[8] = {};
        std::memcpy(last, bytes + done, rest);
        DecryptData(last);
        std::memcpy(m_plainAny + done, m_plainBytes, rest);
        done += rest;
    }
    m_plainAny[done] = 0;
}

// One round: the old right half becomes the left one, and the old left half XOR f becomes the
// right one. f is computed in full from the old right half before either half changes.
void mVDesWorker::FunctionF(Bit* left, Bit* right, int round) const
{
    Bit expanded[48];
    ExpansionR(right, expanded);
    for (int i = 0; i < 48; ++i)
        expanded[i] ^= m_subKeys[round][i];
    Bit sOut[32];
    CompressFuncS(expanded, sOut);
    Bit f[32];
    PermutationP(sOut, f);
    for (int i = 0; i < 32; ++i)
    {
        const Bit newRight = left[i] ^ f[i];
        left[i] = right[i];
        right[i] = newRight;
    }
}

void mVDesWorker::InitialPermuteData(const Bit* bits64, Bit* out)
{
    Permute(kIP, bits64, out);
}

void mVDesWorker::ExpansionR(const Bit* bits32, Bit* out)
{
    Permute(kE, bits32, out);
}

// The outer two bits of each group of six select the row, the inner four the column. For the first
// box, 011011 means row 1, column 13; the entry there is 5, written as 0101.
void mVDesWorker::CompressFuncS(const Bit* bits48, Bit* out)
{
    for (int box = 0; box < 8; ++box)
    {
        const Bit* g = bits48 + 6 * box;
        const int row = 2 * g[0] + g[5];
        const int column = 8 * g[1] + 4 * g[2] + 2 * g[3] + g[4];
        const int value = kS[box][row][column];
        for (int b = 0; b < 4; ++b)
            out[4 * box + b] = static_cast<Bit>((value >> (3 - b)) & 1);
    }
}

void mVDesWorker::PermutationP(const Bit* bits32, Bit* out)
{
    Permute(kP, bits32, out);
}

// count is in bits, not bytes. The byte 0x41 becomes 0, 1, 0, 0, 0, 0, 0, 1.
void mVDesWorker::Bytes2Bits(const unsigned char* bytes, Bit* bits, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i)
        bits[i] = static_cast<Bit>((bytes[i / 8] >> (7 - i % 8)) & 1);
}

// count must be a multiple of eight, because only count / 8 bytes are cleared before the bits are
// ORed in.
void mVDesWorker::Bits2Bytes(unsigned char* bytes, const Bit* bits, std::size_t count)
{
    std::memset(bytes, 0, count / 8);
    for (std::size_t i = 0; i < count; ++i)
        bytes[i / 8] = static_cast<unsigned char>(bytes[i / 8] | (bits[i] << (7 - i % 8)));
}

// hex needs count / 4 + 1 characters, the last for the terminator. The bits 1010 make 10, written
// as 'A'.
void mVDesWorker::Bits2Hex(char* hex, const Bit* bits, std::size_t count)
{
    for (std::size_t i = 0; i < count / 4; ++i)
    {
        const int v = 8 * bits[4 * i] + 4 * bits[4 * i + 1] + 2 * bits[4 * i + 2] + bits[4 * i + 3];
        hex[i] = static_cast<char>(v < 10 ? '0' + v : 'A' + v - 10);
    }
    hex[count / 4] = 0;
}

// First replaces each character in hex by its value, then spreads the values into bits. The mask
// makes both cases work: 'A' gives 65 - 55 = 10, and 'a' gives 97 - 55 = 42, whose low four bits
// are 10 too. No character is rejected; others are also cut to four bits.
void mVDesWorker::Hex2Bits(char* hex, Bit* bits, std::size_t count)
{
    for (std::size_t i = 0; i < count / 4; ++i)
    {
        const signed char c = static_cast<signed char>(hex[i]);
        hex[i] = static_cast<char>((c > 64 ? c - 55 : c - 48) & 0x0F);
    }
    for (std::size_t i = 0; i < count; ++i)
        bits[i] = static_cast<Bit>((hex[i / 4] >> (3 - i % 4)) & 1);
}
