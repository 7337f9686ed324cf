/*
 * Builds a tube-shaped attachment mesh along a path of tooth vertex ids. StartEdit extracts a
 * crown mesh from the tooth, CalculateGeo sweeps a tube along the path on that crown, and
 * FinishEdit drops the crown again. The crown exists just between those two ends, so CalculateGeo
 * does nothing outside an edit. Path, radius, closed flag and tooth are copied and stored with the
 * shape; the crown is working data and is not.
 */
#include "core/model/mVAttachGeoFree.h"

#include "core/fabrication/mVExtractCrownCommand.h"
#include "core/mesh/mVCreateSweepMeshCommand.h"
#include "core/mesh/mVMeshCurveCommand.h"
#include "core/mesh/mVParameterizedMeshMgr.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"
#include "math/mVStreamIO.h"

#include <istream>
#include <ostream>

mVAttachGeoFree::mVAttachGeoFree() = default;

mVAttachGeoFree::mVAttachGeoFree(const std::string& menuName, AttachType type)
    : mVAttachGeo(menuName, type)
{
}

// The crown is left out on purpose of ownership: it belongs to one object and is registered by
// address, so a copy starts outside an edit.
mVAttachGeoFree::mVAttachGeoFree(const mVAttachGeoFree& other)
    : mVAttachGeo(other), m_radius(other.m_radius), m_path(other.m_path),
      m_bClosed(other.m_bClosed), m_tooth(other.m_tooth)
{
}

mVAttachGeoFree& mVAttachGeoFree::operator=(const mVAttachGeoFree& other)
{
    if (this == &other)
        return *this;
    // An open edit is tied to the old tooth, so its crown goes before the fields change.
    FinishEdit();
    mVAttachGeo::operator=(other);
    m_radius = other.m_radius;
    m_path = other.m_path;
    m_bClosed = other.m_bClosed;
    m_tooth = other.m_tooth;
    return *this;
}

mVAttachGeoFree::~mVAttachGeoFree()
{
    FinishEdit();
}

void mVAttachGeoFree::StartEdit()
{
    FinishEdit();
    if (m_tooth == nullptr)
        return;
    mVExtractCrownCommand extract(m_tooth, true);
    if (!extract.Execute())
        return;
    // m_crown owns the mesh from here on, while the manager holds a plain pointer that FinishEdit
    // has to take back.
    m_crown.reset(extract.GetCrownMesh());
    mVParameterizedMeshMgr::GetInstance()->AddItem(m_crown.get());
}

void mVAttachGeoFree::CalculateGeo()
{
    if (!m_crown)
        return;
    // The path holds tooth vertex ids, but the crown is a separate mesh, so the ids are translated
    // to crown ids first.
    const std::vector<int32_t> crownPath = m_crown->GetCrownVtxIds(m_path);
    mVMeshCurveCommand curve(m_crown.get(), crownPath, m_bClosed);
    if (!curve.Execute())
        return;
    mVCreateSweepMeshCommand sweep(m_radius, *curve.GetCurve());
    if (!sweep.Execute())
        return;
    const std::unique_ptr<mVMesh> tube(sweep.GetMesh());
    tube->CalculateBox();
    CopyGeometry(*tube);
    SetUpdateVBO(true);
}

void mVAttachGeoFree::FinishEdit()
{
    if (!m_crown)
        return;
    // Unregister before freeing, or the manager would be left with a pointer to a deleted mesh.
    mVParameterizedMeshMgr::GetInstance()->RemoveItem(m_crown.get());
    m_crown.reset();
}

void mVAttachGeoFree::Write(std::ostream& out, int32_t version) const
{
    WriteBase(out, version);
    mVStreamIO::Write(out, static_cast<int32_t>(m_path.size()));
    for (const int32_t id : m_path)
        mVStreamIO::Write(out, id);
    mVFileGuard::WriteFlag(out, m_bClosed);
    mVStreamIO::Write(out, m_radius);
    // A shape without a tooth is written with FDI -1, which no model resolves.
    mVStreamIO::Write(out, m_tooth != nullptr ? m_tooth->GetFDI() : int32_t{-1});
}

bool mVAttachGeoFree::Read(std::istream& in, int32_t version, mVModel* model)
{
    // Reading goes into a scratch object that is assigned at the very end, so a failed read leaves
    // this shape and any open edit as they were.
    mVAttachGeoFree scratch;
    if (!scratch.ReadBase(in, version))
        return false;
    int32_t count = -1;
    if (!mVStreamIO::Read(in, count) ||
        !mVStreamIO::ReadValues(in, count, scratch.m_path, "free attachment path"))
    {
        in.setstate(std::ios::failbit);
        return false;
    }
    const bool closed = mVFileGuard::ReadFlag(in);
    double radius = 0.0;
    mVStreamIO::Read(in, radius);
    int32_t fdi = -1;
    mVStreamIO::Read(in, fdi);
    if (!in)
        return false;
    // With no tooth found, the loop below can reject negative ids but has no upper bound to test.
    mVTooth* tooth = model != nullptr ? model->GetTooth(fdi) : nullptr;
    for (const int32_t id : scratch.m_path)
    {
        // Path ids index the tooth mesh when the shape is drawn.
        if (id < 0 || (tooth != nullptr && !tooth->IsValidVtx(id)))
        {
            in.setstate(std::ios::failbit);
            return false;
        }
    }
    scratch.m_bClosed = closed;
    scratch.m_radius = radius;
    scratch.m_tooth = tooth;
    *this = scratch;
    return true;
}
