#pragma once
// The process-wide library of bracket shapes, keyed "<system>-<FDI>-<features>": one map of
// bracket systems and one of multi-bracket sets.

#include "core/mVCoreExport.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class mVBracketGeo;

class MV_CORE_EXPORT mVBracketKit
{
public:
    // The one library; created once on first use, lives until the process ends.
    static mVBracketKit* GetInstance();

    mVBracketKit(const mVBracketKit&) = delete;
    mVBracketKit& operator=(const mVBracketKit&) = delete;
    ~mVBracketKit();

    // Reads every readable "mvb" file of the folder (not its sub-folders) in name order
    // without regard to case into the system map (multi-bracket map) under FormatKey(name,
    // shape key). A key already held keeps its shape, which is flagged for a buffer rebuild.
    void LoadBracket(const std::string& name, const std::string& folder);
    void LoadMultiBracket(const std::string& name, const std::string& folder);
    // One bracket file in memory into the system map; false (with the refusal line of
    // mVBracketGeo::LoadString) when it cannot be read.
    bool LoadBracketString(const std::string& content, const std::string& name);

    // name + "-" + key.
    static std::string FormatKey(const std::string& name, const std::string& key);

    // The shape stored under exactly that key; null when none.
    mVBracketGeo* GetBracketGeo(const std::string& libraryKey) const;
    mVBracketGeo* GetMultiBracketGeo(const std::string& libraryKey) const;
    // Appends, in key order, the system shapes whose key begins with "<name>-<tooth>-"
    // (so system "S" never answers with shapes of system "XS"); out is not emptied. True
    // when out is not empty.
    bool GetBracketGeo(const std::string& name, int toothNumber,
                       std::vector<mVBracketGeo*>& out) const;
    // The first of those (smallest key); null when none.
    mVBracketGeo* GetBracketGeo(const std::string& name, int toothNumber) const;

    // Deletes the system shapes; multi-bracket shapes stay.
    void Clear();

private:
    using ShapeMap = std::map<std::string, std::unique_ptr<mVBracketGeo>>;

    mVBracketKit() = default;
    static void LoadInto(ShapeMap& map, const std::string& name, const std::string& folder);
    // Stores shape under its library key unless the key is held (then flags the held one).
    static void Store(ShapeMap& map, const std::string& name, std::unique_ptr<mVBracketGeo> shape);

    ShapeMap m_brackets;
    ShapeMap m_multiBrackets;
};
