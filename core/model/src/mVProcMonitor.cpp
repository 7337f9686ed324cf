/*
 * Loads jaws, teeth and gums from a model file, or two jaws from STL scans, and lists, finds and
 * hides them for callers. Entities enter through AddEntity, which has them held and files them by
 * type; the typed lists and the two monitor jaw pointers own nothing. A model file gives jaws
 * first, then teeth, then gums, and each jaw read also gets a hidden copy that becomes the monitor
 * jaw of its side. Jaws from STL scans take that role themselves.
 */
#include "core/model/mVProcMonitor.h"

#include "core/mesh/mVReadWriteFile.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVGum.h"
#include "core/model/mVJaw.h"
#include "core/model/mVTooth.h"
#include "core/model/src/EntityHolding.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <type_traits>

namespace
{
// The least a mesh-based record takes: the entity head and two empty counts.
constexpr int64_t kMinMeshRecordSize = 56 + 4 + 4;
} // namespace

mVProcMonitor::mVProcMonitor() = default;

mVProcMonitor::~mVProcMonitor()
{
    DestroyAll(m_jaws);
    DestroyAll(m_gums);
    DestroyAll(m_teeth);
}

// Erasing from m_owned deletes the entity, so the raw list is cleared right after. m_idIndex is
// not updated, which suits a call from the destructor.
template <typename T> void mVProcMonitor::DestroyAll(std::vector<T*>& list)
{
    for (T* entity : list)
    {
        const auto found = std::find_if(m_owned.begin(), m_owned.end(),
                                        [entity](const auto& p) { return p.get() == entity; });
        if (found != m_owned.end())
            m_owned.erase(found);
    }
    list.clear();
}

void mVProcMonitor::AddEntity(mVEntity* entity)
{
    if (entity == nullptr)
        return;
    if (!mVEntityHolding::Take(entity, m_idIndex, m_owned, m_box))
        return;
    // The casts rely on GetObjectType matching the real class. Other types go in no list but are
    // still indexed by id.
    switch (entity->GetObjectType())
    {
    case JAW_TYPE:
        m_jaws.push_back(static_cast<mVJaw*>(entity));
        break;
    case TOOTH_TYPE:
        m_teeth.push_back(static_cast<mVTooth*>(entity));
        break;
    case GUM_TYPE:
        m_gums.push_back(static_cast<mVGum*>(entity));
        break;
    default:
        break;
    }
    m_idIndex.emplace(entity->GetID(), entity);
}

// Appends to out without clearing it, and adds nothing while disabled.
void mVProcMonitor::GetEntities(std::vector<mVEntity*>& out) const
{
    if (!m_bEnabled)
        return;
    out.insert(out.end(), m_teeth.begin(), m_teeth.end());
    out.insert(out.end(), m_jaws.begin(), m_jaws.end());
    out.insert(out.end(), m_gums.begin(), m_gums.end());
    if (m_upperJaw != nullptr)
        out.push_back(m_upperJaw);
    if (m_lowerJaw != nullptr)
        out.push_back(m_lowerJaw);
}

// Returns the first jaw of the side in the order of adding. ReadEntities adds a jaw before its
// monitor copy, so the jaw itself is found ahead of the copy.
mVJaw* mVProcMonitor::GetJaw(bool upper) const
{
    const auto found = std::find_if(m_jaws.begin(), m_jaws.end(),
                                    [upper](const mVJaw* jaw) { return jaw->IsUpper() == upper; });
    return found != m_jaws.end() ? *found : nullptr;
}

void mVProcMonitor::HideEntities()
{
    for (mVTooth* tooth : m_teeth)
        tooth->SetVisible(false);
    for (mVJaw* jaw : m_jaws)
        jaw->SetVisible(false);
    for (mVGum* gum : m_gums)
        gum->SetVisible(false);
    // Either pointer is null until a jaw of that side has been set.
    for (mVJaw* jaw : {m_upperJaw, m_lowerJaw})
        if (jaw != nullptr)
            jaw->SetVisible(false);
}

void mVProcMonitor::SetMonitorJaw(mVJaw* jaw)
{
    (jaw->IsUpper() ? m_upperJaw : m_lowerJaw) = jaw;
}

void mVProcMonitor::AddMonitorCopy(const mVJaw& jaw)
{
    auto copy = std::make_unique<mVJaw>();
    copy->CopyGeometry(jaw);
    // The side has to be set before SetMonitorJaw, which picks the slot by it.
    copy->SetUpper(jaw.IsUpper());
    copy->SetFrame(jaw.GetFrame());
    copy->SetAlpha(true);
    copy->SetVisible(false);
    SetMonitorJaw(copy.get());
    AddEntity(copy.release());
}

template <typename T> bool mVProcMonitor::ReadEntities(std::istream& in, int32_t tag, int32_t count)
{
    // The count is checked before an entity is created from it.
    if (!mVStreamIO::CountFits(in, count, kMinMeshRecordSize, "monitor entity list"))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        // No model: teeth and gums are bound to no parent jaw.
        auto entity = std::make_unique<T>();
        if (!entity->Read(in, tag, nullptr) || !in)
            return false;
        T* read = entity.get();
        AddEntity(entity.release());
        if constexpr (std::is_same_v<T, mVJaw>)
            AddMonitorCopy(*read);
    }
    return true;
}

bool mVProcMonitor::Read_V0(std::istream& in, int32_t tag)
{
    int32_t jaws = 0, teeth = 0, gums = 0;
    // The && chain fixes the read order and stops at the first failure; entities added by then
    // stay.
    return m_caseInfo.Read(in) && mVStreamIO::Read(in, jaws) &&
           ReadEntities<mVJaw>(in, tag, jaws) && mVStreamIO::Read(in, teeth) &&
           ReadEntities<mVTooth>(in, tag, teeth) && mVStreamIO::Read(in, gums) &&
           ReadEntities<mVGum>(in, tag, gums);
}

bool mVProcMonitor::OpenModelFile(const std::string& path, mVModel* model)
{
    m_model = model;
    if (!mVFileGuard::CheckExtension(path, mV::ModelFile))
        return false;
    mVFileGuard guard(path, false, mV::ModelFile, std::string());
    if (guard.Refused())
        return false;
    // The stream belongs to guard, so guard has to stay in scope until the reading is done.
    std::istream& in = guard.GetInStream();
    return Read_V0(in, 0) || mVStreamIO::Refuse(in, "monitor body", "a complete model body");
}

bool mVProcMonitor::OpenSTLModelFile(const std::string& upperPath, const std::string& lowerPath,
                                     mVModel* model)
{
    m_model = model;
    const mVReadWriteFile reader;
    const std::unique_ptr<mVMesh> scans[2] = {reader.ReadSTL(upperPath), reader.ReadSTL(lowerPath)};
    // Both scans are read before a jaw is made, so one unreadable file means neither jaw is added.
    if (!scans[0] || !scans[1])
        return false;
    for (const bool upper : {true, false})
    {
        auto jaw = std::make_unique<mVJaw>();
        jaw->SetUpper(upper);
        jaw->CopyGeometry(*scans[upper ? 0 : 1]);
        jaw->CalculateFrame();
        jaw->SetVisible(false);
        SetMonitorJaw(jaw.get());
        AddEntity(jaw.release());
    }
    return true;
}
