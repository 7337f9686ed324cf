/*
 * Finds a case file's version tag from its base and version text in one constant table.
 */
#include "core/model/src/VersionTagTable.h"

VersionTagTable::VersionTagTable()
    : m_rows{{0x101, "1.0"}, {0x201, "1.0"}, {0x301, "1.0"}, {0x302, "2.0"},
             {0x401, "1.0"}, {0x501, "1.0"}, {0x502, "2.0"}, {0x601, "1.0"}}
{
}

const VersionTagTable& VersionTagTable::GetInstance()
{
    static const VersionTagTable table;
    return table;
}

int32_t VersionTagTable::Lookup(int32_t base, const std::string& version) const
{
    // Tags ascend, so base 0x300 with "2.0" passes 0x301 and returns 0x302.
    for (const auto& row : m_rows)
        if ((row.first & ~0xFF) == base && row.second == version)
            return row.first;
    return 0;
}
