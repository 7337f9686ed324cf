#pragma once
// What the fuzz targets share: the input as text, and the input as a file of its own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

inline std::string FuzzBytes(const uint8_t* data, size_t size)
{
    return std::string(reinterpret_cast<const char*>(data), size);
}

// A path in the temporary folder named after this process, so parallel fuzzing jobs never
// share a file; the file is removed when the object goes.
class FuzzPath
{
public:
    explicit FuzzPath(const std::string& extension)
        : m_path((std::filesystem::temp_directory_path() /
                  ("molvex-fuzz-" + std::to_string(::getpid()) + "." + extension))
                     .string())
    {
    }
    ~FuzzPath()
    {
        std::error_code ignored;
        std::filesystem::remove(m_path, ignored);
    }
    FuzzPath(const FuzzPath&) = delete;
    FuzzPath& operator=(const FuzzPath&) = delete;

    const std::string& Get() const { return m_path; }

private:
    std::string m_path;
};

// The input written whole to a file of its own, for the readers that take a path.
class FuzzFile : public FuzzPath
{
public:
    FuzzFile(const uint8_t* data, size_t size, const std::string& extension) : FuzzPath(extension)
    {
        std::ofstream(Get(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
};
