#pragma once
// File helpers shared by the mesh writers and readers.

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace MeshFileIO
{
// Writes the file through write(out) into a temporary file beside path and renames it over
// path only when every byte went out; otherwise the temporary file is removed and path is
// left as it was. False on any failure.
bool SaveFile(const std::string& path, const std::function<bool(std::ostream&)>& write);

// A binary STL: the 80-byte header ("STL Output from ZEP @" and the local time, zero
// padded), the uint32 count and one 50-byte record per triangle, whose normal and three
// corners record(i, values) fills as 12 floats. False when the file was not written whole.
bool WriteBinaryStl(const std::string& path, size_t count,
                    const std::function<void(size_t, float[12])>& record);

// The bytes of a whole file, read with one call into pages of their own: never written
// before the read, and in large pages where the system offers them, so a large scan costs
// few page faults.
// Unmaps the pages of a file's bytes.
struct UnmapBytes
{
    size_t length = 0;
    void operator()(char* bytes) const;
};

struct FileBytes
{
    std::unique_ptr<char, UnmapBytes> data;
    size_t size = 0;
    std::string_view View() const { return {data.get(), size}; }
};

// The whole file, or false when it cannot be opened or read. Only a regular file has a size
// to trust: a folder, pipe or device gives false.
bool ReadWholeFile(const std::string& path, FileBytes& content);
} // namespace MeshFileIO
