#pragma once
// An owned block of bytes with its length: the in-memory image of a plan file.

#include "core/mVCoreExport.h"

#include <cstdint>
#include <vector>

class MV_CORE_EXPORT BinaryData
{
public:
    // Copies length bytes from data (none for a null pointer or a length of 0 or less).
    BinaryData(const char* data, int32_t length);
    BinaryData(const BinaryData&) = default;
    BinaryData& operator=(const BinaryData&) = default;
    ~BinaryData() = default;

    // A copy of the bytes.
    std::vector<char> GetData() const { return m_bytes; }
    int32_t GetLength() const { return static_cast<int32_t>(m_bytes.size()); }

private:
    std::vector<char> m_bytes;
};
