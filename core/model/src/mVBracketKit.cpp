/*
 * Keeps the loaded bracket shapes of all systems in two ordered maps, one for single and one for
 * multi brackets. Shapes enter from a folder or a string through Store, which builds the key from
 * the system name and the shape's own key. The maps own the shapes, and lookups hand out plain
 * pointers that are valid as long as the entry stays in its map.
 */
#include "core/model/mVBracketKit.h"

#include "core/model/mVBracketGeo.h"
#include "kit/mVUtility.h"

mVBracketKit* mVBracketKit::GetInstance()
{
    // A function-local static is created once even when first calls race.
    static mVBracketKit instance;
    return &instance;
}

mVBracketKit::~mVBracketKit() = default;

std::string mVBracketKit::FormatKey(const std::string& name, const std::string& key)
{
    // System "A" and shape key "11-5" give "A-11-5", the form that all lookups expect.
    return name + "-" + key;
}

void mVBracketKit::Store(ShapeMap& map, const std::string& name,
                         std::unique_ptr<mVBracketGeo> shape)
{
    const std::string key = FormatKey(name, shape->GetKey());
    const auto held = map.find(key);
    if (held != map.end())
    {
        // The shape already held stays and the new one is discarded, so pointers given out earlier
        // remain valid. The held one is merely marked for a new upload of its buffers.
        held->second->SetUpdateVBO(true);
        return;
    }
    map.emplace(key, std::move(shape));
}

void mVBracketKit::LoadInto(ShapeMap& map, const std::string& name, const std::string& folder)
{
    std::vector<std::string> paths;
    mVUtility::WalkerFolder(folder, paths);
    for (const std::string& path : paths)
    {
        auto shape = std::make_unique<mVBracketGeo>();
        // Files that do not load are skipped without stopping the rest of the folder.
        if (shape->Load(path))
            Store(map, name, std::move(shape));
    }
}

void mVBracketKit::LoadBracket(const std::string& name, const std::string& folder)
{
    LoadInto(m_brackets, name, folder);
}

void mVBracketKit::LoadMultiBracket(const std::string& name, const std::string& folder)
{
    LoadInto(m_multiBrackets, name, folder);
}

bool mVBracketKit::LoadBracketString(const std::string& content, const std::string& name)
{
    auto shape = std::make_unique<mVBracketGeo>();
    if (!shape->LoadString(content))
        return false;
    Store(m_brackets, name, std::move(shape));
    return true;
}

mVBracketGeo* mVBracketKit::GetBracketGeo(const std::string& libraryKey) const
{
    const auto found = m_brackets.find(libraryKey);
    return found == m_brackets.end() ? nullptr : found->second.get();
}

mVBracketGeo* mVBracketKit::GetMultiBracketGeo(const std::string& libraryKey) const
{
    const auto found = m_multiBrackets.find(libraryKey);
    return found == m_multiBrackets.end() ? nullptr : found->second.get();
}

bool mVBracketKit::GetBracketGeo(const std::string& name, int toothNumber,
                                 std::vector<mVBracketGeo*>& out) const
{
    // Keys of one system and tooth share this prefix and are adjacent in the byte order.
    const std::string prefix = name + "-" + std::to_string(toothNumber) + "-";
    for (auto it = m_brackets.lower_bound(prefix);
         it != m_brackets.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it)
        out.push_back(it->second.get());
    return !out.empty();
}

mVBracketGeo* mVBracketKit::GetBracketGeo(const std::string& name, int toothNumber) const
{
    std::vector<mVBracketGeo*> shapes;
    // The first match is first in text order, not by number: "A-11-10" comes before "A-11-2".
    return GetBracketGeo(name, toothNumber, shapes) ? shapes.front() : nullptr;
}

void mVBracketKit::Clear()
{
    m_brackets.clear();
}
