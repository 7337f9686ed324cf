/*
 * Extends a mesh with what makes it a tooth: number, jaw, local frame, border loop, gum line and
 * reference data. The reference data points back to its tooth, so construction, copying and
 * reading each bind it to this object again. Write and Read share one field order, and Read
 * collects the parts after the mesh in locals and assigns them once the whole record has passed
 * its checks. Edge sums are kept between calls and tied to the mesh revision.
 */
#include "core/model/mVTooth.h"

#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "math/mVStreamIO.h"

#include <cmath>
#include <istream>
#include <ostream>
#include <string>

mVTooth::mVTooth()
{
    m_ref.SetTooth(this);
}

mVTooth::mVTooth(const mVTooth& other) : mVMesh(other)
{
    CopyFields(other);
}

mVTooth& mVTooth::operator=(const mVTooth& other)
{
    if (this != &other)
    {
        mVMesh::operator=(other);
        CopyFields(other);
    }
    return *this;
}

mVTooth::~mVTooth() = default;

mVTooth::MeshSums mVTooth::GetMeshSums() const
{
    // The lock is held through the calculation too, so a second thread waits and then finds the
    // kept sums instead of reading them half written.
    const std::lock_guard<std::mutex> hold(m_sumsLock);
    const uint64_t revision = GetRevision();
    // Sums are reused only while the mesh revision is the one they were computed for.
    if (m_sumsKept && m_sumsRevision == revision)
        return m_sums;
    MeshSums sums;
    const std::vector<mVVertex>& vertices = GetVertices();
    const int32_t n = GetVertexCount();
    for (const mVEdge& edge : GetEdges())
    {
        int32_t a = 0, b = 0;
        edge.Get2VtxId(a, b);
        // Edges with an end outside the vertex array are left out of both the length and the
        // count.
        if (a < 0 || b < 0 || a >= n || b >= n)
            continue;
        const mVPoint& p = vertices[static_cast<size_t>(a)].GetPos();
        const mVPoint& q = vertices[static_cast<size_t>(b)].GetPos();
        const double dx = p[0] - q[0], dy = p[1] - q[1], dz = p[2] - q[2];
        sums.edgeLength += std::sqrt(dx * dx + dy * dy + dz * dz);
        ++sums.edges;
    }
    sums.centre = GetBaryCentre(false);
    m_sums = sums;
    m_sumsRevision = revision;
    m_sumsKept = true;
    return sums;
}

void mVTooth::CopyFields(const mVTooth& other)
{
    m_fdi = other.m_fdi;
    m_kind = other.m_kind;
    m_parent = other.m_parent;
    m_bUpper = other.m_bUpper;
    m_frame = other.m_frame;
    m_border = other.m_border;
    m_gumLine = other.m_gumLine;
    m_ref = other.m_ref;
    // The reference data must point to this tooth, not to the one copied from.
    m_ref.SetTooth(this);
}

ToothType mVTooth::GetToothType() const
{
    // The last digit is the position in the quadrant: 16 gives 6, a molar, and 23 gives 3, a
    // canine. A number ending in 0 or 9 falls to ToothOther.
    switch (m_fdi % 10)
    {
    case 1:
    case 2:
        return ToothIncisor;
    case 3:
        return ToothCanine;
    case 4:
    case 5:
        return ToothPremolar;
    case 6:
    case 7:
    case 8:
        return ToothMolar;
    default:
        return ToothOther;
    }
}

bool mVTooth::IsUpper() const
{
    // The jaw decides once there is one; the stored flag serves a tooth without a parent.
    return m_parent != nullptr ? m_parent->IsUpper() : m_bUpper;
}

void mVTooth::SetParent(bool upper, const mVModel* model)
{
    if (model == nullptr)
        return;
    m_bUpper = upper;
    m_parent = model->GetJaw(upper);
}

mVVector mVTooth::Direction(int axis) const
{
    if (axis == 1)
        return m_frame.DirX();
    if (axis == 2)
    {
        const bool rightSide = (m_fdi >= 10 && m_fdi <= 19) || (m_fdi >= 30 && m_fdi <= 39);
        // Y is negated for numbers 10 to 19 and 30 to 39, so tooth 16 yields -Y and tooth 26
        // yields +Y. Code that needs this direction should ask here and not take DirY from the
        // frame.
        return rightSide ? -m_frame.DirY() : m_frame.DirY();
    }
    return m_frame.DirZ();
}

void mVTooth::UpdateToothBorder()
{
    std::vector<std::vector<int32_t>> loops;
    FindHoles(loops);
    m_border.clear();
    for (auto& loop : loops)
        if (loop.size() > m_border.size())
            m_border = std::move(loop);
}

bool mVTooth::TryFindToothBorder(std::vector<int32_t>& out) const
{
    std::vector<std::vector<int32_t>> loops;
    FindHoles(loops);
    // Exactly one hole is required; otherwise out keeps its old content.
    if (loops.size() != 1)
        return false;
    out = std::move(loops.front());
    return true;
}

void mVTooth::SetToothRef(const mVToothRef* ref)
{
    if (ref != nullptr)
        m_ref = *ref;
}

bool mVTooth::TryFixToothRef()
{
    return m_ref.Initialize();
}

void mVTooth::Transform(const mVMatrix& m)
{
    mVMesh::Transform(m);
    if (m_frame.IsValid())
        m_frame.Transform(m);
}

void mVTooth::Write(std::ostream& out, int32_t version) const
{
    mVMesh::Write(out, version);
    mVStreamIO::Write(out, m_fdi);
    mVStreamIO::Write(out, static_cast<int32_t>(m_kind));
    // Writes the effective jaw, which can differ from m_bUpper when a parent is set.
    mVStreamIO::Write(out, static_cast<uint8_t>(IsUpper() ? 1 : 0));
    m_frame.Write(out);
    mVStreamIO::Write(out, static_cast<int32_t>(m_border.size()));
    for (const int32_t id : m_border)
        mVStreamIO::Write(out, id);
    m_gumLine.Write(out, version);
    m_ref.Write(out, version);
}

bool mVTooth::Read(std::istream& in, int32_t version, mVModel* model)
{
    // The mesh has to come first, because the border ids below are checked against its vertices.
    if (!mVMesh::Read(in, version, nullptr))
        return false;
    int32_t fdi = 0, kind = 0, count = 0;
    uint8_t upper = 0;
    mVFrame frame;
    mVStreamIO::Read(in, fdi);
    mVStreamIO::Read(in, kind);
    mVStreamIO::Read(in, upper);
    frame.Read(in);
    mVStreamIO::Read(in, count);
    std::vector<int32_t> border;
    if (!in || !mVStreamIO::ReadValues(in, count, border, "tooth border"))
        return false;
    for (const int32_t id : border)
        if (!IsValidVtx(id))
            return mVStreamIO::Refuse(in, "tooth border",
                                      "vertex ids below " + std::to_string(GetVertexCount()) +
                                          ", got " + std::to_string(id));
    // Read into copies so that a failed record leaves these parts of the tooth as they were.
    // The line usually lists this tooth's own vertices, and the tooth is not in the model's
    // index while it is read, so its own id is resolved here.
    const std::streampos lineStart = in.tellg();
    int32_t ownerId = -1;
    // Peeks at the owner id and seeks back, since the gum line reads the same bytes again. On a
    // stream that can't tell its position the id stays -1.
    if (lineStart != std::streampos(-1) && mVStreamIO::Read(in, ownerId))
        in.seekg(lineStart);
    mVGumLine gumLine(m_gumLine);
    if (!gumLine.Read(in, version, model) || !in)
        return false;
    if (model != nullptr && ownerId == GetID())
        gumLine.SetOwnerMesh(this);
    mVToothRef ref;
    // Bound before reading, because mVToothRef::Read checks vertex ids against the mesh of its
    // tooth.
    ref.SetTooth(this);
    // The stream is tested as well, since mVToothRef::Read returns true when the data runs short.
    if (!ref.Read(in, version) || !in)
        return false;

    m_fdi = fdi;
    m_kind = static_cast<ToothKind>(kind);
    m_bUpper = upper != 0;
    if (model != nullptr)
        m_parent = model->GetJaw(m_bUpper);
    m_frame = frame;
    m_border = std::move(border);
    m_gumLine = gumLine;
    m_ref = ref;
    SetAlpha(false);
    return true;
}
