/*
 * Keeps a gum mesh, a raw copy of its geometry and a link to its jaw. The jaw decides between
 * upper and lower while linked, and its frame gives the direction for the bottom planes.
 */
#include "core/model/mVGum.h"

#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>

void mVGum::Write(std::ostream& out, int32_t version) const
{
    mVMesh::Write(out, version);
    mVStreamIO::Write(out, static_cast<uint8_t>(IsUpper() ? 1 : 0));
}

bool mVGum::Read(std::istream& in, int32_t version, mVModel* model)
{
    if (!mVMesh::Read(in, version, model))
        return false;
    uint8_t upper = 0;
    if (!mVStreamIO::Read(in, upper))
        return false;
    // Kept as the answer of IsUpper for when there is no parent jaw.
    m_bUpper = upper != 0;
    if (model != nullptr)
        m_parent = model->GetJaw(m_bUpper);
    return true;
}

void mVGum::Transform(const mVMatrix& m)
{
    mVMesh::Transform(m);
}

bool mVGum::IsUpper() const
{
    return m_parent != nullptr ? m_parent->IsUpper() : m_bUpper;
}

void mVGum::SaveRawGeometry()
{
    m_raw.CopyGeometry(*this);
}

void mVGum::RestoreRawGeometry()
{
    CopyGeometry(m_raw);
    SetUpdateVBO(true);
}

mVPlane mVGum::BottomPlaneOf(const mVMesh& mesh) const
{
    if (m_parent == nullptr)
        return mVPlane();
    const mVFrame& frame = m_parent->GetFrame();
    mVPlane plane(frame.GetOrigin(), frame.DirZ());
    // Finds the vertex farthest along the jaw's Z axis and moves the plane there: signed distances
    // -2, 1 and 3 give an offset of 3. The mesh must have vertices.
    double farthest = -1e10;
    for (const mVVertex& v : mesh.GetVertices())
        farthest = std::max(farthest, plane.DistanceToPoint(v.GetPos(), true));
    plane.Offset(farthest);
    return plane;
}

mVPlane mVGum::GetBottomPlane() const
{
    return BottomPlaneOf(*this);
}

mVPlane mVGum::GetRawBottomPlane() const
{
    // Falls back to the current geometry while no raw copy is saved.
    return BottomPlaneOf(m_raw.GetVertices().empty() ? static_cast<const mVMesh&>(*this) : m_raw);
}
