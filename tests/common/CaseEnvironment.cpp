// Linked into every test program: each test finds the environment as the test before it found
// it. Many tests run in one process, and a test that sets a variable for itself (a shortened
// limit, an address) must not hand it to the tests after it.
#include <cstdlib>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <unistd.h>

namespace
{
std::map<std::string, std::string> Environment()
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; entry && *entry; ++entry)
    {
        const std::string text = *entry;
        const size_t equals = text.find('=');
        if (equals != std::string::npos)
            variables.emplace(text.substr(0, equals), text.substr(equals + 1));
    }
    return variables;
}

class KeepEnvironment : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo&) override { m_kept = Environment(); }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const std::map<std::string, std::string> now = Environment();
        for (const auto& [name, value] : now)
            if (m_kept.find(name) == m_kept.end())
                unsetenv(name.c_str());
        for (const auto& [name, value] : m_kept)
            if (const auto found = now.find(name); found == now.end() || found->second != value)
                setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::map<std::string, std::string> m_kept;
};

const bool g_installed =
    (::testing::UnitTest::GetInstance()->listeners().Append(new KeepEnvironment), true);
} // namespace
