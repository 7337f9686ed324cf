#pragma once
// Scratch folders of the tests: one per test process, so tests that ctest runs in parallel
// (and parallel runs of the whole suite) never share a file.

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <unistd.h>

namespace test_common
{
// A fresh folder for the running test, removed with the object.
class ScratchDir
{
public:
    ScratchDir()
    {
        static int s_count = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string test =
            info ? std::string(info->test_suite_name()) + "_" + info->name() : "outside_tests";
        // Parameterised names hold '/', which would nest the folder.
        std::replace(test.begin(), test.end(), '/', '_');
        m_path =
            std::filesystem::temp_directory_path() /
            ("molvex_" + test + "_" + std::to_string(::getpid()) + "_" + std::to_string(s_count++));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ScratchDir() { std::filesystem::remove_all(m_path); }
    std::string File(const std::string& name) const { return (m_path / name).string(); }
    size_t EntryCount() const
    {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(m_path),
                                                 std::filesystem::directory_iterator()));
    }

private:
    std::filesystem::path m_path;
};

// A file name in a folder of this test process, removed when the process ends.
inline std::string TempPath(const std::string& name)
{
    static const ScratchDir dir;
    return dir.File(name);
}
} // namespace test_common
