// DES texts: the first eight bytes are the key, the rest a text. The rest is deciphered as
// hexadecimal; enciphered, it must decipher back to itself up to its first zero byte.
#include "FuzzSupport.h"
#include "kit/mVDesWorker.h"

#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    constexpr size_t keyBytes = 8;
    if (size < keyBytes)
        return 0;
    const std::string key = FuzzBytes(data, keyBytes);
    const std::string text = FuzzBytes(data + keyBytes, size - keyBytes);
    mVDesWorker worker;
    worker.Decrypt(text.c_str(), key.c_str());

    const std::string plain(text.c_str());
    if (std::strlen(key.c_str()) < keyBytes || plain.size() > mVDesWorker::MaxTextBytes)
        return 0;
    const auto cipher = worker.Encrypt(plain.c_str(), key.c_str());
    const auto back = worker.Decrypt(cipher.get(), key.c_str());
    if (plain != back.get())
        std::abort();
    return 0;
}
