/*
 * Checks the process-wide cache object: the font path it stores, and the key that GetCompanyName
 * returns, which an environment variable can replace. Both the instance and the environment
 * outlive a case, so the cases put back what they change.
 */
#include "kit/mVCommonCache.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace
{
// Restores the key variable whatever a test set.
class mVCommonCacheKey : public ::testing::Test
{
protected:
    void TearDown() override { unsetenv(mVCommonCache::KeyVariable); }
};
} // namespace

TEST(mVCommonCache, OneInstanceHoldsTheFontPath)
{
    mVCommonCache* cache = mVCommonCache::GetInstance();
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache, mVCommonCache::GetInstance());
    const std::string before = cache->GetFontFile();
    cache->SetFontFile("/fonts/arial.ttf");
    EXPECT_EQ(mVCommonCache::GetInstance()->GetFontFile(), "/fonts/arial.ttf");
    // The shared instance keeps its path for later cases, so the earlier one is restored.
    cache->SetFontFile(before);
    EXPECT_EQ(mVCommonCache().GetFontFile(), "");
}

TEST_F(mVCommonCacheKey, BuiltInKeyIsTenLetters)
{
    unsetenv(mVCommonCache::KeyVariable);
    const std::string key = mVCommonCache::GetInstance()->GetCompanyName();
    ASSERT_EQ(key.size(), 10u);
    for (char c : key)
        EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) << key;
}

TEST_F(mVCommonCacheKey, VariableOfEightBytesOrMoreOverridesTheKey)
{
    // The variable may be set outside the program; without this, builtIn could hold an override.
    unsetenv(mVCommonCache::KeyVariable);
    const std::string builtIn = mVCommonCache::GetInstance()->GetCompanyName();
    setenv(mVCommonCache::KeyVariable, "ClinicKey1", 1);
    EXPECT_EQ(mVCommonCache::GetInstance()->GetCompanyName(), "ClinicKey1");
    // Exactly eight bytes is the shortest override accepted. The seven bytes below, and then the
    // empty value, fall back to the built-in key, and the changes show at once on the same
    // instance.
    setenv(mVCommonCache::KeyVariable, "8bytes!!", 1);
    EXPECT_EQ(mVCommonCache::GetInstance()->GetCompanyName(), "8bytes!!");
    setenv(mVCommonCache::KeyVariable, "seven!!", 1);
    EXPECT_EQ(mVCommonCache::GetInstance()->GetCompanyName(), builtIn);
    setenv(mVCommonCache::KeyVariable, "", 1);
    EXPECT_EQ(mVCommonCache::GetInstance()->GetCompanyName(), builtIn);
}
