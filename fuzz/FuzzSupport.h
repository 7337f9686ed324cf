#pragma once
// What the fuzz targets share: the work budgets they hand their readers, the input as text,
// and the input as a file of its own.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <unistd.h>

// The budgets the targets run their readers under, far below the program's own bounds (which
// the tests hold at their real size), as OSS-Fuzz's libjpeg-turbo target refuses more than
// 1024 x 1024 pixels before decoding: the dearest input a run admits costs seconds, so that a
// time-out is a hang and not a busy machine. molvex_fuzz_seeds --dearest writes the inputs
// that reach them.
namespace fuzz_budget
{
// Voxels of a CBCT volume or a DICOM series (the program: 2^30).
constexpr int64_t kVoxels = int64_t{1} << 20;
// A photo's decoded pixels and side (a JPEG of up to 2,048 x 2,048 is decoded at half), its
// coefficient buffers in MiB (a progressive CMYK photo of 2,048 x 2,048) and its block scans
// (the program: 40 megapixels, 10,000, 345 MiB, 64 million).
constexpr int64_t kPhotoPixels = int64_t{1} << 20;
constexpr int kPhotoSide = 2048;
constexpr int kPhotoCoefficientMiB = 32;
constexpr int64_t kPhotoBlockScans = 2'000'000;
} // namespace fuzz_budget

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
