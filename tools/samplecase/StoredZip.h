#pragma once
// A minimal zip writer: entries are stored uncompressed with UTF-8 names, which every unzip
// (the program's included) reads.

#include <cstdint>
#include <string>
#include <vector>

class StoredZip
{
public:
    // A folder entry; name ends with '/'.
    void AddFolder(const std::string& name);
    void AddFile(const std::string& name, const std::string& bytes);
    // False when the file could not be written completely.
    bool Save(const std::string& path) const;

private:
    struct Entry
    {
        std::string name;
        std::string bytes;
        bool folder;
    };
    std::vector<Entry> m_entries;
};
