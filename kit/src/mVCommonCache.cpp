/*
 * Picks the key text: the environment variable's value when it has at least eight bytes, otherwise
 * the built-in one. The environment is read anew on each call.
 */
#include "kit/mVCommonCache.h"

#include <QtCore/QDebug>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr const char* kBuiltInKey = "MolvexCase";
} // namespace

mVCommonCache* mVCommonCache::GetInstance()
{
    static mVCommonCache instance;
    return &instance;
}

std::string mVCommonCache::GetCompanyName() const
{
    const char* custom = std::getenv(KeyVariable);
    if (custom == nullptr)
        return kBuiltInKey;
    if (std::strlen(custom) < 8)
    {
        qDebug() << KeyVariable << "holds fewer than eight bytes; the built-in key is used";
        return kBuiltInKey;
    }
    return custom;
}
