#pragma once
// Single DES in electronic-codebook mode over short texts, as upper-case hexadecimal.

#include "kit/mVKitExport.h"

#include <cstddef>
#include <memory>

// Enciphers texts into hexadecimal and back. Every bit is held as one byte of value 0 or 1.
// A worker keeps the state of its last call: use it from one thread at a time.
class MV_KIT_EXPORT mVDesWorker
{
public:
    // Longest text Encrypt takes, in bytes, and longest hexadecimal text Decrypt takes.
    static constexpr std::size_t MaxTextBytes = 4096;
    static constexpr std::size_t MaxHexDigits = 8192;

    mVDesWorker();

    // Enciphers the bytes of text up to its terminator under the first eight bytes of key;
    // the last block is padded with zero bytes. Returns 16 upper-case digits per block and a
    // terminator. Returns an empty string for a null text or key, a key shorter than eight
    // bytes or a text longer than MaxTextBytes.
    std::unique_ptr<char[]> Encrypt(const char* text, const char* key);
    // Deciphers hexadecimal digits (either case; other characters count as some digit) under
    // the first eight bytes of key; returns the plain bytes up to the first zero byte. Empty
    // for a null text or key, a key shorter than eight bytes or more than MaxHexDigits digits.
    std::unique_ptr<char[]> Decrypt(const char* hex, const char* key);

private:
    using Bit = unsigned char;

    void InitializeKey(const char* key);
    void CreateSubKey(const Bit* bits56);
    void EncryptData(const unsigned char* block);
    void DecryptData(const unsigned char* block);
    void EncryptAnyLength(const unsigned char* bytes, std::size_t length);
    void DecryptAnyLength(const unsigned char* bytes, std::size_t length);
    void FunctionF(Bit* left, Bit* right, int round) const;
    // Runs the 16 rounds on one block's bits; forward selects the key order.
    void Crypt(const unsigned char* block, bool forward, Bit* outBits, unsigned char* outBytes);

    static void InitialPermuteData(const Bit* bits64, Bit* out);
    static void ExpansionR(const Bit* bits32, Bit* out);
    static void CompressFuncS(const Bit* bits48, Bit* out);
    static void PermutationP(const Bit* bits32, Bit* out);
    static void Bytes2Bits(const unsigned char* bytes, Bit* bits, std::size_t count);
    static void Bits2Bytes(unsigned char* bytes, const Bit* bits, std::size_t count);
    static void Bits2Hex(char* hex, const Bit* bits, std::size_t count);
    static void Hex2Bits(char* hex, Bit* bits, std::size_t count);

    Bit m_subKeys[16][48];
    Bit m_cipherBits[64];
    Bit m_plainBits[64];
    unsigned char m_cipherBytes[8];
    unsigned char m_plainBytes[8];
    // Results of the last whole text, each followed by a zero byte.
    unsigned char m_cipherAny[MaxTextBytes + 1];
    unsigned char m_plainAny[MaxHexDigits / 2 + 1];
};
