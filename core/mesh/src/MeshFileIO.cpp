/*
 * Writes mesh files so that a failed save leaves the old file in place, and reads whole files into
 * memory. WriteBinaryStl only formats bytes and hands its writer to SaveFile, which owns the
 * temporary file, the error checks and the final rename. ReadWholeFile checks the opened file,
 * maps anonymous pages and fills them; the pages then belong to the FileBytes and are unmapped
 * with it.
 */
#include "core/mesh/src/MeshFileIO.h"

#include "kit/mVUtility.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

bool MeshFileIO::SaveFile(const std::string& path, const std::function<bool(std::ostream&)>& write)
{
    const std::string temporary = path + ".partial";
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        // Flushing brings out write errors that the stream's buffer would otherwise still hide.
        ok = write(out) && out.flush().good();
        out.close();
        // Closing can fail as well, and it has to come before the rename so that only a finished
        // file takes over path.
        ok = ok && !out.fail();
    }
    std::error_code error;
    if (ok)
        std::filesystem::rename(temporary, path, error);
    if (!ok || error)
    {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

bool MeshFileIO::WriteBinaryStl(const std::string& path, size_t count,
                                const std::function<void(size_t, float[12])>& record)
{
    // The format stores the count in 32 bits; a larger one would be cut off by the cast below.
    if (count > std::numeric_limits<uint32_t>::max())
        return false;
    return SaveFile(path,
                    [&](std::ostream& out)
                    {
                        char header[80] = {};
                        const std::string text = "STL Output from ZEP @" + mVUtility::GetNowTime();
                        std::memcpy(header, text.data(), std::min(text.size(), sizeof header));
                        out.write(header, sizeof header);
                        const uint32_t n = static_cast<uint32_t>(count);
                        out.write(reinterpret_cast<const char*>(&n), sizeof n);
                        // Records go out in blocks so large meshes do not pay a stream call per
                        // triangle.
                        constexpr size_t kBlock = 4096;
                        std::vector<char> block;
                        block.reserve(kBlock * 50);
                        // Stops early once the stream has failed; the final good() then reports
                        // it.
                        for (size_t i = 0; i < count && out; ++i)
                        {
                            float values[12];
                            record(i, values);
                            // The 12 floats fill 48 of the 50 bytes; the last two, the record's
                            // attribute field, stay zero.
                            char bytes[50] = {};
                            std::memcpy(bytes, values, sizeof values);
                            block.insert(block.end(), bytes, bytes + sizeof bytes);
                            // The second condition sends the incomplete last block: 5000 triangles
                            // go out as 4096 and then 904.
                            if (block.size() == kBlock * 50 || i + 1 == count)
                            {
                                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                                block.clear();
                            }
                        }
                        return out.good();
                    });
}

// munmap needs the mapped length, so the deleter carries it; it is one more than the file size.
void MeshFileIO::UnmapBytes::operator()(char* bytes) const
{
    ::munmap(bytes, length);
}

namespace
{
// Closes the descriptor it holds.
struct FileDescriptor
{
    int fd = -1;
    ~FileDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};
} // namespace

bool MeshFileIO::ReadWholeFile(const std::string& path, FileBytes& content)
{
    // Opened without waiting, so that a pipe without a writer is refused instead of
    // blocking; the size comes from the opened file itself, so it cannot change kind in
    // between.
    FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
    struct stat info = {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0)
        return false;
    const auto size = static_cast<uint64_t>(info.st_size);
    // Keeps the size plus one below from overflowing.
    if (size > std::numeric_limits<size_t>::max() / 2)
        return false;
    content.size = static_cast<size_t>(size);
    // The extra byte keeps the length above zero for an empty file, which mmap would refuse, and
    // leaves a zero byte behind the content.
    const size_t length = content.size + 1;
    void* pages =
        ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pages == MAP_FAILED)
        return false;
    content.data = std::unique_ptr<char, UnmapBytes>(static_cast<char*>(pages), UnmapBytes{length});
    // Only a hint: without large pages the read works the same.
    ::madvise(pages, length, MADV_HUGEPAGE);
    // One read may deliver fewer bytes than asked for, so it continues at done until the size
    // taken from fstat is reached.
    for (size_t done = 0; done < content.size;)
    {
        const ssize_t n = ::read(file.fd, content.data.get() + done, content.size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false; // a read error, or the file shrank meanwhile
        done += static_cast<size_t>(n);
    }
    return true;
}
