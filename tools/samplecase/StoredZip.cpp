/*
 * Builds an uncompressed zip archive from entries queued in memory. AddFolder and AddFile append
 * to the list, and Save walks it once, filling one stream with local headers and data and another
 * with the central directory, then writes both followed by the end record. The entries keep their
 * order and carry a fixed date, so the same calls give the same bytes.
 */
#include "tools/samplecase/StoredZip.h"

#include <fstream>
#include <sstream>

namespace
{
// CRC-32 (IEEE 802.3, reflected polynomial 0xEDB88320), as zip requires.
uint32_t Crc32(const std::string& bytes)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes)
    {
        // The cast stops a negative char from spreading its sign into the upper 24 bits.
        crc ^= static_cast<uint8_t>(c);
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the polynomial
        // is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    // No bytes at all give 0, which is what folder entries carry.
    return ~crc;
}

// Writes the lowest byte first on any host: 0x04034b50 becomes 50 4b 03 04. Callers name T because
// it sets the field width.
template <typename T> void Put(std::ostream& out, T value)
{
    for (size_t i = 0; i < sizeof(T); ++i)
        out.put(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

// 1 January 2024, 00:00, in DOS date and time form.
constexpr uint16_t kDosTime = 0;
// Year since 1980, month and day: 44 * 512 + 32 + 1 = 22561.
constexpr uint16_t kDosDate = ((2024 - 1980) << 9) | (1 << 5) | 1;
// Bit 11: the names are UTF-8.
constexpr uint16_t kUtf8Names = 0x0800;
} // namespace

// The name is stored exactly as given, so it must already end in the slash that marks a folder in
// a zip.
void StoredZip::AddFolder(const std::string& name)
{
    m_entries.push_back({name, std::string(), true});
}

void StoredZip::AddFile(const std::string& name, const std::string& bytes)
{
    m_entries.push_back({name, bytes, false});
}

bool StoredZip::Save(const std::string& path) const
{
    std::ostringstream body;
    std::ostringstream central;
    for (const Entry& e : m_entries)
    {
        // Taken before the header is written, since the central record must point at its start.
        const uint32_t offset = static_cast<uint32_t>(body.tellp());
        const uint32_t crc = Crc32(e.bytes);
        const uint32_t size = static_cast<uint32_t>(e.bytes.size());
        const uint16_t nameLength = static_cast<uint16_t>(e.name.size());
        Put<uint32_t>(body, 0x04034b50u);
        Put<uint16_t>(body, 20);
        Put<uint16_t>(body, kUtf8Names);
        Put<uint16_t>(body, 0); // stored
        Put<uint16_t>(body, kDosTime);
        Put<uint16_t>(body, kDosDate);
        Put<uint32_t>(body, crc);
        // Compressed and original size are equal for stored data.
        Put<uint32_t>(body, size);
        Put<uint32_t>(body, size);
        Put<uint16_t>(body, nameLength);
        Put<uint16_t>(body, 0);
        body << e.name << e.bytes;

        Put<uint32_t>(central, 0x02014b50u);
        Put<uint16_t>(central, 20);
        Put<uint16_t>(central, 20);
        Put<uint16_t>(central, kUtf8Names);
        Put<uint16_t>(central, 0);
        Put<uint16_t>(central, kDosTime);
        Put<uint16_t>(central, kDosDate);
        Put<uint32_t>(central, crc);
        Put<uint32_t>(central, size);
        Put<uint32_t>(central, size);
        Put<uint16_t>(central, nameLength);
        Put<uint16_t>(central, 0);                     // extra
        Put<uint16_t>(central, 0);                     // comment
        Put<uint16_t>(central, 0);                     // disk
        Put<uint16_t>(central, 0);                     // internal attributes
        Put<uint32_t>(central, e.folder ? 0x10u : 0u); // MS-DOS directory attribute
        Put<uint32_t>(central, offset);
        central << e.name;
    }
    const std::string head = body.str();
    const std::string directory = central.str();
    std::ostringstream end;
    Put<uint32_t>(end, 0x06054b50u);
    Put<uint16_t>(end, 0);
    Put<uint16_t>(end, 0);
    Put<uint16_t>(end, static_cast<uint16_t>(m_entries.size()));
    Put<uint16_t>(end, static_cast<uint16_t>(m_entries.size()));
    Put<uint32_t>(end, static_cast<uint32_t>(directory.size()));
    // The directory follows the entries directly, so its offset is their total size.
    Put<uint32_t>(end, static_cast<uint32_t>(head.size()));
    Put<uint16_t>(end, 0);

    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << head << directory << end.str();
    // Flushing brings out write errors before the result is taken; a failed open also ends in
    // false.
    return static_cast<bool>(out.flush());
}
