/*
 * Keeps the entities of a dental case and answers queries about them. Each entity taken in by
 * AddEntity is owned by m_owned, while the typed lists, the single CBCT and hinge axis slots and
 * the id index hold plain pointers to it. Adding and deleting must therefore keep all of these in
 * step. GetEntities joins the lists and slots into one sequence, on which the box, the next free
 * id and the search for an element's parent mesh are built. Plans and measures live in their own
 * managers and are consulted for the view frame and arch curves.
 */
#include "core/model/mVModel.h"

#include "core/mesh/mVTextureMesh.h"
#include "core/model/mVAttach.h"
#include "core/model/mVBracket.h"
#include "core/model/mVCbct.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVGum.h"
#include "core/model/mVHingeAxis.h"
#include "core/model/mVJaw.h"
#include "core/model/mVJawBone.h"
#include "core/model/mVJawDiscrepancy.h"
#include "core/model/mVMidPlane.h"
#include "core/model/mVPlan.h"
#include "core/model/mVProcMonitor.h"
#include "core/model/mVStageMesh.h"
#include "core/model/mVTooth.h"
#include "core/model/mVTrackJaw.h"
#include "core/model/src/EntityHolding.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"

#include <algorithm>
#include <limits>
#include <type_traits>
#include <utility>

namespace
{
// Kinds whose classes derive from mVMesh.
bool IsMeshKind(ObjectType type)
{
    switch (type)
    {
    case MESH_TYPE:
    case JAW_TYPE:
    case TOOTH_TYPE:
    case GUM_TYPE:
    case TEXTURE_MESH_TYPE:
    case STAGE_MESH_TYPE:
    case JAW_DISCREPANCY_TYPE:
    case JAW_BONE_TYPE:
        return true;
    default:
        return false;
    }
}

// Element ids are looked up per mesh, so the same id can exist in several meshes; comparing
// addresses tells which one really holds the edge. The validity test must come first, as the id
// may be out of range for this mesh. The face and vertex overloads work the same way.
bool Holds(const mVMesh& mesh, const mVEdge& edge)
{
    const int32_t id = edge.GetEdgeId();
    return mesh.IsValidEdge(id) && &mesh.GetEdge(id) == &edge;
}

bool Holds(const mVMesh& mesh, const mVFace& face)
{
    const int32_t id = face.GetFaceId();
    return mesh.IsValidFace(id) && &mesh.GetFace(id) == &face;
}

bool Holds(const mVMesh& mesh, const mVVertex& vertex)
{
    const int32_t id = vertex.GetVtxId();
    return mesh.IsValidVtx(id) && &mesh.GetVertex(id) == &vertex;
}

// Sort key of an FDI number: quadrants in the order 1, 2, 4, 3, each running from the back
// of the right side to the back of the left side; other numbers after them by value.
std::pair<int32_t, int32_t> ArchSortKey(int32_t fdi)
{
    const int32_t unit = fdi % 10;
    switch (fdi / 10)
    {
    case 1:
        return {0, -unit};
    case 2:
        return {1, unit};
    case 4:
        return {2, -unit};
    case 3:
        return {3, unit};
    default:
        return {4, fdi};
    }
}

// List order decides when several items share a side; null means that side has none.
template <typename T> T* FirstOfSide(const std::vector<T*>& list, bool upper)
{
    for (T* item : list)
        if (item->IsUpper() == upper)
            return item;
    return nullptr;
}

// Takes out the pointer only; the entity lives on until Destroy is called.
template <typename T> bool RemoveFirst(std::vector<T*>& list, const mVEntity* entity)
{
    const auto found = std::find(list.begin(), list.end(), entity);
    if (found == list.end())
        return false;
    list.erase(found);
    return true;
}
} // namespace

mVModel::mVModel()
{
    m_planMgr.SetModel(this);
}

// The loop ends only because DeletePlan shortens the list, which is why the list is asked for
// again on each round.
mVModel::~mVModel()
{
    // Plans go while the lists are whole: their stages take the attachments and brackets
    // they destroy out of the lists first.
    while (!m_planMgr.GetPlanList().empty())
        m_planMgr.DeletePlan(m_planMgr.GetPlanList().back());
}

// Erasing the owning pointer runs the entity's destructor, so lists and slots must not be read
// through that pointer afterwards. A pointer not found in m_owned is left alone.
void mVModel::Destroy(const mVEntity* entity)
{
    const auto found = std::find_if(m_owned.begin(), m_owned.end(),
                                    [entity](const auto& p) { return p.get() == entity; });
    if (found != m_owned.end())
        m_owned.erase(found);
}

// Reads the id from the entity, so it must run before Destroy. An entry of the same id that
// belongs to another entity is kept.
void mVModel::Unindex(const mVEntity* entity)
{
    const auto found = m_idIndex.find(entity->GetID());
    if (found != m_idIndex.end() && found->second == entity)
        m_idIndex.erase(found);
}

// Leaves the id index alone; Clear, which calls this, empties the index in one go at its end.
template <typename T> void mVModel::DestroyAll(std::vector<T*>& list)
{
    for (T* entity : list)
        Destroy(entity);
    list.clear();
}

void mVModel::Clear()
{
    DestroyAll(m_jaws);
    DestroyAll(m_gums);
    DestroyAll(m_teeth);
    DestroyAll(m_meshes);
    Destroy(m_cbct);
    m_cbct = nullptr;
    Destroy(m_hingeAxis);
    m_hingeAxis = nullptr;
    DestroyAll(m_jawBones);
    m_trackJaw.reset();
    m_caseInfo.Clear();
    m_box.Clear();
    m_idIndex.clear();
}

void mVModel::AddEntity(mVEntity* entity)
{
    if (entity == nullptr)
        return;
    // If the entity is turned away here, no list, slot or index entry is made for it below.
    if (!mVEntityHolding::Take(entity, m_idIndex, m_owned, m_box))
        return;
    // The kind decides the list; the casts follow the classes that report each kind.
    switch (entity->GetObjectType())
    {
    case MESH_TYPE:
        m_meshes.push_back(static_cast<mVMesh*>(entity));
        break;
    case JAW_TYPE:
        m_jaws.push_back(static_cast<mVJaw*>(entity));
        break;
    case TOOTH_TYPE:
        m_teeth.push_back(static_cast<mVTooth*>(entity));
        break;
    case GUM_TYPE:
        m_gums.push_back(static_cast<mVGum*>(entity));
        break;
    case BRACKET_TYPE:
        m_brackets.push_back(static_cast<mVBracket*>(entity));
        break;
    case ATTACHMENT_TYPE:
        m_attaches.push_back(static_cast<mVAttach*>(entity));
        break;
    case TEXTURE_MESH_TYPE:
        m_textures.push_back(static_cast<mVTextureMesh*>(entity));
        break;
    case STAGE_MESH_TYPE:
        m_stageMeshes.push_back(static_cast<mVStageMesh*>(entity));
        break;
    case JAW_DISCREPANCY_TYPE:
        m_discrepancies.push_back(static_cast<mVJawDiscrepancy*>(entity));
        break;
    case CBCT_VOLUME_TYPE:
        // The model has one slot for a volume, so a new one replaces the old. The old one leaves
        // the index while its id can still be read, and only then is destroyed. The hinge axis
        // follows the same steps.
        if (m_cbct != nullptr)
        {
            Unindex(m_cbct);
            Destroy(m_cbct);
        }
        m_cbct = static_cast<mVCbct*>(entity);
        break;
    case HINGE_AXIS_TYPE:
        if (m_hingeAxis != nullptr)
        {
            Unindex(m_hingeAxis);
            Destroy(m_hingeAxis);
        }
        m_hingeAxis = static_cast<mVHingeAxis*>(entity);
        break;
    case JAW_BONE_TYPE:
        m_jawBones.push_back(static_cast<mVJawBone*>(entity));
        break;
    // A kind without a list stays reachable by id but does not appear in GetEntities.
    default:
        break;
    }
    // emplace keeps an entry that already exists, so a replaced volume or axis with the same id
    // has to be out of the index by now.
    m_idIndex.emplace(entity->GetID(), entity);
}

// Unlinks the entity from its list or slot, then from the index, and frees it last, because the
// earlier steps still read its kind and id. m_box keeps its extent until CalculateBox is called.
void mVModel::DeleteEntity(mVEntity* entity)
{
    if (entity == nullptr)
        return;
    switch (entity->GetObjectType())
    {
    case MESH_TYPE:
        RemoveFirst(m_meshes, entity);
        break;
    case JAW_TYPE:
        RemoveFirst(m_jaws, entity);
        break;
    case TOOTH_TYPE:
        RemoveFirst(m_teeth, entity);
        break;
    case GUM_TYPE:
        RemoveFirst(m_gums, entity);
        break;
    case BRACKET_TYPE:
        RemoveFirst(m_brackets, entity);
        break;
    case ATTACHMENT_TYPE:
        RemoveFirst(m_attaches, entity);
        break;
    case TEXTURE_MESH_TYPE:
        RemoveFirst(m_textures, entity);
        break;
    case STAGE_MESH_TYPE:
        RemoveFirst(m_stageMeshes, entity);
        break;
    case JAW_DISCREPANCY_TYPE:
        RemoveFirst(m_discrepancies, entity);
        break;
    case CBCT_VOLUME_TYPE:
        if (m_cbct == entity)
            m_cbct = nullptr;
        break;
    case HINGE_AXIS_TYPE:
        if (m_hingeAxis == entity)
            m_hingeAxis = nullptr;
        break;
    case JAW_BONE_TYPE:
        RemoveFirst(m_jawBones, entity);
        break;
    default:
        break;
    }
    Unindex(entity);
    Destroy(entity);
}

// Starts from an empty box so that the result can shrink after a deletion. Scans held by the
// progress monitor are not counted.
void mVModel::CalculateBox()
{
    m_box.Clear();
    std::vector<mVEntity*> entities;
    GetEntities(entities);
    for (const mVEntity* entity : entities)
        m_box.Unite(entity->GetBox());
}

void mVModel::SetNextEntityId()
{
    std::vector<mVEntity*> entities;
    GetEntities(entities);
    // Starting at -1 makes an empty model begin again at id 0, while a largest id of 41 gives 42.
    // The sum is done in 64 bits and capped, so the largest int32_t id does not overflow. The
    // counter can go down here; ReseedAfterRead raises it again after a refused read.
    int64_t largest = -1;
    for (const mVEntity* entity : entities)
        largest = std::max<int64_t>(largest, entity->GetID());
    mVEntity::SetNextID(
        static_cast<int32_t>(std::min<int64_t>(largest + 1, std::numeric_limits<int32_t>::max())));
}

void mVModel::SortTeeth()
{
    // A stable sort keeps teeth with equal numbers in their order, so GetTooth still finds the
    // same one first.
    std::stable_sort(m_teeth.begin(), m_teeth.end(),
                     [](const mVTooth* a, const mVTooth* b)
                     { return ArchSortKey(a->GetFDI()) < ArchSortKey(b->GetFDI()); });
}

// Appends to out without clearing it. The teeth step may also insert at the very front, so
// positions noted before the call can shift.
void mVModel::GetEntities(std::vector<mVEntity*>& out) const
{
    out.insert(out.end(), m_jaws.begin(), m_jaws.end());
    out.insert(out.end(), m_gums.begin(), m_gums.end());
    out.insert(out.end(), m_meshes.begin(), m_meshes.end());
    GetShadowEntity(out);
    out.insert(out.end(), m_textures.begin(), m_textures.end());
    out.insert(out.end(), m_stageMeshes.begin(), m_stageMeshes.end());
    out.insert(out.end(), m_discrepancies.begin(), m_discrepancies.end());
    GetTeethEntity(out);
    if (m_cbct != nullptr)
        out.push_back(m_cbct);
    if (m_hingeAxis != nullptr)
        out.push_back(m_hingeAxis);
    out.insert(out.end(), m_jawBones.begin(), m_jawBones.end());
}

void mVModel::GetTeethEntity(std::vector<mVEntity*>& out) const
{
    // The selected tooth goes first so that it is drawn and picked before anything else.
    std::vector<mVEntity*> selected;
    for (mVTooth* tooth : m_teeth)
    {
        if (tooth->IsSelected())
            selected.push_back(tooth);
        else
            out.push_back(tooth);
    }
    // Inserted ahead of everything already in out, not just ahead of the teeth: with a jaw in out
    // and teeth a and b, b selected, the result is b, jaw, a.
    out.insert(out.begin(), selected.begin(), selected.end());
}

mVEntity* mVModel::GetEntityByID(int32_t id) const
{
    const auto found = m_idIndex.find(id);
    return found == m_idIndex.end() ? nullptr : found->second;
}

// Teeth marked as deleted are found too, unlike in HaveTooth.
mVTooth* mVModel::GetTooth(int32_t fdi) const
{
    for (mVTooth* tooth : m_teeth)
        if (tooth->GetFDI() == fdi)
            return tooth;
    return nullptr;
}

mVJaw* mVModel::GetJaw(bool upper) const
{
    return FirstOfSide(m_jaws, upper);
}

mVGum* mVModel::GetGum(bool upper) const
{
    return FirstOfSide(m_gums, upper);
}

mVJawBone* mVModel::GetJawBone(bool upper) const
{
    return FirstOfSide(m_jawBones, upper);
}

mVStageMesh* mVModel::GetStageMesh(bool upper) const
{
    return FirstOfSide(m_stageMeshes, upper);
}

mVJawDiscrepancy* mVModel::GetJawDiscrepancy(int32_t mode) const
{
    for (mVJawDiscrepancy* d : m_discrepancies)
        if (d->GetMode() == mode)
            return d;
    return nullptr;
}

mVBracket* mVModel::GetBracket(int32_t fdi) const
{
    // A bracket without a tooth is passed over before its number is asked for.
    for (mVBracket* bracket : m_brackets)
        if (bracket->GetTooth() != nullptr && bracket->GetFDI() == fdi)
            return bracket;
    return nullptr;
}

void mVModel::GetShadowEntity(std::vector<mVEntity*>& out) const
{
    out.insert(out.end(), m_brackets.begin(), m_brackets.end());
    out.insert(out.end(), m_attaches.begin(), m_attaches.end());
}

bool mVModel::HaveTooth() const
{
    return std::any_of(m_teeth.begin(), m_teeth.end(),
                       [](const mVTooth* tooth) { return !tooth->IsDeleted(); });
}

void mVModel::GetProcEntities(std::vector<mVEntity*>& out) const
{
    if (m_procMonitor)
        m_procMonitor->GetEntities(out);
}

// Matches by address, so the element must be a reference into a mesh; a copy of it finds nothing
// and gives null.
template <typename Element> mVMesh* mVModel::FindParentMesh(const Element& element) const
{
    std::vector<mVEntity*> entities;
    GetEntities(entities);
    // A picked vertex may lie on a follow-up scan.
    if constexpr (std::is_same_v<Element, mVVertex>)
        GetProcEntities(entities);
    for (mVEntity* entity : entities)
    {
        if (!IsMeshKind(entity->GetObjectType()))
            continue;
        auto* mesh = static_cast<mVMesh*>(entity);
        if (Holds(*mesh, element))
            return mesh;
    }
    return nullptr;
}

mVMesh* mVModel::GetParentMesh(const mVEdge& edge) const
{
    return FindParentMesh(edge);
}

mVMesh* mVModel::GetParentMesh(const mVFace& face) const
{
    return FindParentMesh(face);
}

mVMesh* mVModel::GetParentMesh(const mVVertex& vertex) const
{
    return FindParentMesh(vertex);
}

// Averages the mesial centre curve vertices of the two central incisors, 11 and 21 or 31 and 41.
// If a tooth, its curve or a valid vertex is lacking, it returns false and leaves out untouched.
bool mVModel::GetIncisorMidPoint(bool upper, mVPoint& out) const
{
    const int32_t fdis[2] = {upper ? 11 : 31, upper ? 21 : 41};
    mVPoint sum;
    for (const int32_t fdi : fdis)
    {
        const mVTooth* tooth = GetTooth(fdi);
        if (tooth == nullptr)
            return false;
        const mVCenterCurve* curve = tooth->GetToothRef().GetCenterCurve();
        if (curve == nullptr || !tooth->IsValidVtx(curve->GetMesialVtx()))
            return false;
        sum += tooth->GetVertex(curve->GetMesialVtx()).GetPos();
    }
    out = sum / 2.0;
    return true;
}

bool mVModel::TryGetViewFrame(mV::ViewOrient orient, mVFrame& out) const
{
    // Every orientation but the lower jaw view takes its axes from the upper jaw.
    const mVJaw* jaw = GetJaw(orient != mV::LowerJawView);
    if (jaw == nullptr)
        return false;
    const mVFrame& frame = jaw->GetFrame();
    // This direction stays in use when there is no mid plane measure or the two planes do not
    // intersect.
    mVVector d = frame.DirX();
    // A mid plane from the frontal photograph gives the face's own front direction.
    const auto* mid =
        dynamic_cast<const mVMidPlane*>(m_measureData.GetImageMeasure(MidPlaneMeasure));
    mVLine cut;
    if (mid != nullptr && mVPlane(frame.GetOrigin(), frame.DirZ()).Intersect(mid->GetPlane(), cut))
    {
        d = cut.Direction();
        // The direction of a cut line may point either way, so it is turned to agree with the
        // jaw's X axis.
        if (d % frame.DirX() < 0)
            d = -d;
    }
    // The origin is the centre of the whole model's box, not that of the jaw.
    out = mVFrame(m_box.Center(), d, frame.DirZ() * d);
    return true;
}

void mVModel::SaveRawGum()
{
    for (mVGum* gum : m_gums)
        gum->SaveRawGeometry();
}

void mVModel::RestoreRawGum()
{
    for (mVGum* gum : m_gums)
        gum->RestoreRawGeometry();
}

// Without an active plan the list is empty.
std::vector<mVArchCurve*> mVModel::GetArchCurves()
{
    const mVPlan* plan = m_planMgr.GetActivePlan();
    return plan ? plan->GetArchCurves() : std::vector<mVArchCurve*>();
}
