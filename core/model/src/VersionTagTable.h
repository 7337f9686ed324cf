#pragma once
// The process-wide table from version tag to version text of the case files.

#include <cstdint>
#include <map>
#include <string>

class VersionTagTable
{
public:
    // Created on first use (thread-safe); never changes.
    static const VersionTagTable& GetInstance();
    // The lowest tag whose base (tag without its low 8 bits) is base and whose text equals
    // version exactly; 0 when none.
    int32_t Lookup(int32_t base, const std::string& version) const;

private:
    VersionTagTable();
    std::map<int32_t, std::string> m_rows;
};
