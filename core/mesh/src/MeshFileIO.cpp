#include "core/mesh/src/MeshFileIO.h"

#include "kit/mVUtility.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

bool MeshFileIO::SaveFile(const std::string& path, const std::function<bool(std::ostream&)>& write)
{
    const std::string temporary = path + ".partial";
    bool ok = false;
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        ok = write(out) && out.flush().good();
        out.close();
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
                        for (size_t i = 0; i < count && out; ++i)
                        {
                            float values[12];
                            record(i, values);
                            char bytes[50] = {};
                            std::memcpy(bytes, values, sizeof values);
                            block.insert(block.end(), bytes, bytes + sizeof bytes);
                            if (block.size() == kBlock * 50 || i + 1 == count)
                            {
                                out.write(block.data(), static_cast<std::streamsize>(block.size()));
                                block.clear();
                            }
                        }
                        return out.good();
                    });
}

bool MeshFileIO::ReadWholeFile(const std::string& path, std::string& content)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0)
        return false;
    in.seekg(0);
    content.resize(static_cast<size_t>(size));
    return static_cast<bool>(in.read(content.data(), size)) || size == 0;
}
