/*
 * Holds the catalogue of attachment shapes that can be looked up by id or by menu name. Shapes
 * come from files in a folder or from a string, and Load finishes by adding two free-form shapes.
 * They all pass through Append, which fills two lists: m_owned keeps the shapes alive and m_shapes
 * holds plain pointers for the searches.
 */
#include "core/model/mVAttachGeoKit.h"

#include "core/model/mVAttachGeoFixed.h"
#include "core/model/mVAttachGeoFree.h"
#include "kit/mVUtility.h"

#include <algorithm>

mVAttachGeoKit* mVAttachGeoKit::GetInstance()
{
    // Created on first use and not deleted, so pointers handed out by the kit are not cut off by
    // static destruction at exit.
    static mVAttachGeoKit* instance = new mVAttachGeoKit;
    return instance;
}

mVAttachGeoKit::~mVAttachGeoKit()
{
    Clear();
}

bool mVAttachGeoKit::Append(std::unique_ptr<mVAttachGeo> shape)
{
    const auto* fixed = dynamic_cast<const mVAttachGeoFixed*>(shape.get());
    // Just fixed shapes are checked for a duplicate id. Find returns null for an empty id, so
    // fixed shapes without one are all accepted.
    if (fixed != nullptr && Find(fixed->GetAttachId()) != nullptr)
        return false;
    // The plain pointer must be taken first, because the move below leaves shape null.
    m_shapes.push_back(shape.get());
    m_owned.push_back(std::move(shape));
    return true;
}

void mVAttachGeoKit::Load(const std::string& folder)
{
    std::vector<std::string> paths;
    mVUtility::WalkerFolder(folder, paths);
    for (const std::string& path : paths)
    {
        auto shape = std::make_unique<mVAttachGeoFixed>();
        // Sub-folders, other files and refused or cut files are not offered as shapes.
        if (shape->LoadAtt(path))
            Append(std::move(shape));
    }
    LoadOtherAtt();
}

bool mVAttachGeoKit::LoadString(const std::string& content)
{
    auto shape = std::make_unique<mVAttachGeoFixed>();
    if (!shape->LoadString(content))
        return false;
    Append(std::move(shape));
    return true;
}

void mVAttachGeoKit::LoadOtherAtt()
{
    Append(std::make_unique<mVAttachGeoFree>("切割指示", AttachCutIndication));
    Append(std::make_unique<mVAttachGeoFree>("压力区", AttachPressureArea));
}

void mVAttachGeoKit::Clear()
{
    m_shapes.clear();
    m_owned.clear();
}

mVAttachGeo* mVAttachGeoKit::Find(const std::string& attachId) const
{
    if (attachId.empty())
        return nullptr;
    for (mVAttachGeo* shape : m_shapes)
    {
        if (shape->IsFree())
            continue;
        const auto* fixed = dynamic_cast<const mVAttachGeoFixed*>(shape);
        if (fixed != nullptr && fixed->GetAttachId() == attachId)
            return shape;
    }
    return nullptr;
}

mVAttachGeo* mVAttachGeoKit::FindByMenu(const std::string& menuName) const
{
    // When several shapes share a menu name, the one appended first wins.
    const auto found =
        std::find_if(m_shapes.begin(), m_shapes.end(),
                     [&](const mVAttachGeo* s) { return s->GetMenuName() == menuName; });
    return found == m_shapes.end() ? nullptr : *found;
}
