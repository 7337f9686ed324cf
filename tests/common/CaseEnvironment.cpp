// Linked into every test program: each test finds the environment as the test before it found
// it. Many tests run in one process, and a test that sets a variable for itself (a shortened
// limit, an address) must not hand it to the tests after it.
// Adding or removing a variable moves glibc's array of variables and frees the old one, under any
// thread reading it (the web engine's pool calls getenv at any time): the variables tests set
// are in the environment from the start, so that a test only ever replaces a value, and a test
// that adds or removes one while other threads run fails.
// What Qt, the web engine and the GL driver keep for the user (caches, settings, data, the
// runtime folder) goes to a temporary folder of the test program, never into the home folder;
// only what the GL and OpenCL drivers compile goes to the run's shared cache folder when there
// is one.
#include "common/ProcessThreads.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace
{
// The variables tests set, each put in before any thread starts when the run did not set it, with
// a value that means what its absence means: the program reads an empty limit, address or
// update URL as none, and every reader of TMPDIR falls back to /tmp.
const bool g_reserved = []
{
    for (const auto& [variable, absent] :
         {std::pair{"MOLVEX_HTTP_TIMEOUT_CAP_MS", ""}, std::pair{"MOLVEX_HTTP_GRACE_CAP_MS", ""},
          std::pair{"MOLVEX_HTTP_SIZE_CAP_BYTES", ""},
          std::pair{"MOLVEX_PHOTO_DEADLINE_CAP_MS", ""},
          std::pair{"MOLVEX_OBJECT_STORE_ENDPOINT", ""}, std::pair{"MOLVEX_UPDATE_URL", ""},
          std::pair{"TMPDIR", "/tmp"}})
        setenv(variable, absent, 0);
    return true;
}();

// The user's folders of the test program, made by the first test program of a run of
// programs (a relocated program's copy, a death test's child and the programs a test starts use
// its folders) and removed when that one ends.
class UserFolders
{
public:
    UserFolders()
    {
        const char* made = std::getenv(kVariable);
        if (made && std::filesystem::is_directory(made))
            return;
        std::string pattern =
            (std::filesystem::temp_directory_path() / "molvex-user-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            return;
        m_root = pattern;
        setenv(kVariable, pattern.c_str(), 1);
        for (const auto& [variable, name] :
             {std::pair{"XDG_CACHE_HOME", "cache"}, std::pair{"XDG_CONFIG_HOME", "config"},
              std::pair{"XDG_DATA_HOME", "data"}, std::pair{"XDG_RUNTIME_DIR", "runtime"}})
        {
            const std::filesystem::path folder = m_root / name;
            std::error_code failed;
            std::filesystem::create_directory(folder, failed);
            // Qt takes a runtime folder only when it is the user's alone.
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, failed);
            setenv(variable, folder.c_str(), 1);
        }
        ShareTheCompiledShaders();
    }
    ~UserFolders()
    {
        std::error_code failed;
        if (!m_root.empty() && getpid() == m_owner)
            std::filesystem::remove_all(m_root, failed);
    }
    UserFolders(const UserFolders&) = delete;
    UserFolders& operator=(const UserFolders&) = delete;

private:
    // The drivers compile each shader (Mesa) and each OpenCL kernel (PoCL) for every process
    // that uses it, unless their disk caches already hold it. Both caches are made for many
    // processes at once (an entry is written aside and renamed into place) and key each entry by
    // the source and the driver, so every process of a run, of either build, may share them
    // (MOLVEX_TEST_CACHE, a folder the run made). Nothing else is shared: two web engines on one
    // profile folder lock each other out of its databases.
    static void ShareTheCompiledShaders()
    {
        const char* shared = std::getenv("MOLVEX_TEST_CACHE");
        if (!shared || !*shared || !std::filesystem::is_directory(shared))
            return;
        setenv("MESA_SHADER_CACHE_DIR", shared, 1);
        const std::filesystem::path kernels = std::filesystem::path(shared) / "pocl";
        std::error_code failed;
        std::filesystem::create_directory(kernels, failed);
        setenv("POCL_CACHE_DIR", kernels.c_str(), 1);
    }

    static constexpr const char* kVariable = "MOLVEX_TEST_USER_FOLDERS";
    // A child forked without a new program (a death test's) leaves the folders to its parent.
    const pid_t m_owner = getpid();
    std::filesystem::path m_root;
};

const UserFolders g_userFolders;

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
    void OnTestStart(const ::testing::TestInfo&) override
    {
        m_kept = Environment();
        m_threads = test_common::ProcessThreads();
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        const std::map<std::string, std::string> now = Environment();
        if (m_threads > 1)
            ExpectTheSameNames(now);
        for (const auto& [name, value] : now)
            if (m_kept.find(name) == m_kept.end())
                unsetenv(name.c_str());
        for (const auto& [name, value] : m_kept)
            if (const auto found = now.find(name); found == now.end() || found->second != value)
                setenv(name.c_str(), value.c_str(), 1);
    }

private:
    void ExpectTheSameNames(const std::map<std::string, std::string>& now) const
    {
        for (const auto& [name, value] : now)
            EXPECT_TRUE(m_kept.count(name))
                << "the test added " << name << " to the environment while " << m_threads
                << " threads ran; put it among the variables set before any thread starts "
                   "(tests/common/CaseEnvironment.cpp)";
        for (const auto& [name, value] : m_kept)
            EXPECT_TRUE(now.count(name))
                << "the test removed " << name << " from the environment while " << m_threads
                << " threads ran; give it its earlier value instead";
    }

    std::map<std::string, std::string> m_kept;
    int m_threads = 0;
};

const bool g_installed =
    (::testing::UnitTest::GetInstance()->listeners().Append(new KeepEnvironment), true);
} // namespace
