/*
 * Holds a tooth's reference data, namely feature vertices, a center curve and a facial-axis curve
 * with its frame, and derives what is missing from the mesh. Initialize extracts a crown mesh and
 * registers it, then fills in features and center curve if absent; the center curve needs that
 * crown. TryFixFacc works on the tooth mesh itself and is called separately. Stored vertex ids are
 * tooth ids, while those found on the crown are translated first. Clean has to run before a crown
 * is dropped, as the mesh manager knows it by address.
 */
#include "core/model/mVToothRef.h"

#include "core/fabrication/mVExtractCrownCommand.h"
#include "core/mesh/mVParameterizedMeshMgr.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"
#include "math/mVSplineCurve.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <array>
#include <istream>
#include <ostream>

namespace
{
template <typename T> std::unique_ptr<T> CloneOrNull(const std::unique_ptr<T>& p)
{
    return p ? std::make_unique<T>(*p) : nullptr;
}

// Bytes of one feature entry in the record.
constexpr int64_t FeatureRecordSize = 8;

// Start values of the minimum and maximum searches; only a strictly better value replaces
// the kept one, so the first of equal candidates wins.
constexpr double SearchMin = 1e10;
constexpr double SearchMax = -1e10;

// Fewer fit points than this cannot carry the facial-axis curve.
constexpr size_t MinFitPoints = 5;
// Largest deviation of the facial-axis curve from its fit points (mm).
constexpr double FaccDeviation = 0.1;

bool OnVertex(const mVEdgePoint& p)
{
    return p.element != nullptr && p.element->GetObjectType() == VERTEX_TYPE;
}

bool OnEdge(const mVEdgePoint& p)
{
    return p.element != nullptr && p.element->GetObjectType() == EDGE_TYPE;
}

double Signed(const mVPlane& plane, const mVPoint& p)
{
    return plane.DistanceToPoint(p, true);
}
} // namespace

mVToothRef::mVToothRef() = default;

// The crown mesh is not copied, so a copy has none until its own Initialize has run.
mVToothRef::mVToothRef(const mVToothRef& other)
    : m_tooth(other.m_tooth), m_facc(CloneOrNull(other.m_facc)), m_features(other.m_features),
      m_centerCurve(CloneOrNull(other.m_centerCurve))
{
}

// m_tooth is left alone, so the object stays bound to its own tooth whatever the source belongs
// to. The crown is not replaced either.
mVToothRef& mVToothRef::operator=(const mVToothRef& other)
{
    if (this != &other)
    {
        m_facc = CloneOrNull(other.m_facc);
        m_features = other.m_features;
        m_centerCurve = CloneOrNull(other.m_centerCurve);
    }
    return *this;
}

mVToothRef::~mVToothRef()
{
    Clean();
}

// Takes ownership. Resetting a unique_ptr to the pointer it already holds would delete the object
// and keep its dead address, hence the comparison; SetCenterCurve does the same.
void mVToothRef::SetFacc(mVFacc* facc)
{
    if (facc != m_facc.get())
        m_facc.reset(facc);
}

void mVToothRef::SetCenterCurve(mVCenterCurve* curve)
{
    if (curve != m_centerCurve.get())
        m_centerCurve.reset(curve);
}

void mVToothRef::GetFeatureVtx(mV::ToothSide side, int32_t& first, int32_t& second) const
{
    first = -1;
    second = -1;
    bool seen = false;
    for (const mVFeatureVtx& f : m_features)
    {
        if (f.Side() != side)
            continue;
        (seen ? second : first) = f.GetVtxId();
        seen = true;
    }
}

void mVToothRef::GetFeatureVtx(mV::ToothSide side, int32_t* first, int32_t* second) const
{
    int32_t a = -1, b = -1;
    GetFeatureVtx(side, a, b);
    if (first != nullptr)
        *first = a;
    if (second != nullptr)
        *second = b;
}

void mVToothRef::Write(std::ostream& out, int32_t version) const
{
    mVStreamIO::Write(out, static_cast<int32_t>(m_features.size()));
    for (const mVFeatureVtx& f : m_features)
    {
        mVStreamIO::Write(out, static_cast<int32_t>(f.Side()));
        mVStreamIO::Write(out, f.GetVtxId());
    }
    // A flag ahead of each optional part tells Read whether the part follows.
    if (mVFileGuard::WriteFlag(out, m_facc.get()))
        m_facc->Write(out, version);
    if (mVFileGuard::WriteFlag(out, m_centerCurve.get()))
        m_centerCurve->Write(out, version);
}

// Nothing is stored until everything has been read and checked. A stream that runs short returns
// true with the members unchanged, so callers must test the stream too.
bool mVToothRef::Read(std::istream& in, int32_t version)
{
    int32_t count = 0;
    if (!mVStreamIO::Read(in, count))
        return true;
    // The count comes from the file, so it is checked before memory is allocated for it.
    if (!mVStreamIO::CountFits(in, count, FeatureRecordSize, "tooth reference features"))
        return false;
    std::vector<mVFeatureVtx> features(static_cast<size_t>(count));
    for (mVFeatureVtx& f : features)
    {
        int32_t side = 0, id = -1;
        mVStreamIO::Read(in, side);
        mVStreamIO::Read(in, id);
        f.SetSide(static_cast<mV::ToothSide>(side));
        f.SetVtxId(id);
    }
    std::unique_ptr<mVFacc> facc;
    if (in && mVFileGuard::ReadFlag(in))
    {
        facc = std::make_unique<mVFacc>();
        facc->Read(in, version);
    }
    std::unique_ptr<mVCenterCurve> centerCurve;
    if (in && mVFileGuard::ReadFlag(in))
    {
        centerCurve = std::make_unique<mVCenterCurve>();
        centerCurve->Read(in, version);
    }
    if (!in)
        return true;

    // Without a tooth there is no mesh to check against, and the ids are accepted as read. Set the
    // tooth before reading to have them checked.
    if (m_tooth != nullptr)
    {
        // Ids from a file are used as indices into the tooth mesh later on.
        bool valid = true;
        for (const mVFeatureVtx& f : features)
            valid = valid && m_tooth->IsValidVtx(f.GetVtxId());
        if (centerCurve)
        {
            int32_t ids[3];
            centerCurve->GetVtxId(ids);
            for (const int32_t id : ids)
                valid = valid && m_tooth->IsValidVtx(id);
        }
        if (!valid)
        {
            // Marks the stream as failed, so that reads after this record stop as well.
            in.setstate(std::ios::failbit);
            return false;
        }
    }
    m_features = std::move(features);
    m_facc = std::move(facc);
    m_centerCurve = std::move(centerCurve);
    return true;
}

bool mVToothRef::Initialize()
{
    // A crown of an earlier run would stay registered under a freed address otherwise.
    Clean();
    if (m_tooth == nullptr)
        return false;
    mVExtractCrownCommand extract(m_tooth, true);
    if (!extract.Execute())
        return false;
    m_crown.reset(extract.GetCrownMesh());
    mVParameterizedMeshMgr::GetInstance()->AddItem(m_crown.get());
    // Features and a center curve that are already there, for instance from a file, are kept.
    if (m_features.empty())
        TryFixFeatureVtx();
    if (!m_centerCurve)
        return TryFixCenterCurve();
    return true;
}

void mVToothRef::Clean()
{
    if (!m_crown)
        return;
    // Unregister first: after the reset the manager would hold the address of a deleted mesh.
    mVParameterizedMeshMgr::GetInstance()->RemoveItem(m_crown.get());
    m_crown.reset();
}

bool mVToothRef::TryFixFeatureVtx()
{
    const mVPoint c = m_tooth->GetGumLine().GetCenterPos();
    const mVVector axis = m_tooth->Direction(3);
    const std::vector<mVVertex>& vertices = m_tooth->GetVertices();
    // Parameter of the vertex's foot on the line through c along the third axis.
    const auto along = [&](const mVVertex& v) { return (v.GetPos() - c).Dot(axis); };
    const ToothType type = m_tooth->GetToothType();

    if (type == ToothIncisor || type == ToothCanine)
    {
        double best = SearchMin;
        int32_t id = -1;
        for (const mVVertex& v : vertices)
        {
            // Front teeth get a single feature, the vertex nearest to the gum line's center,
            // stored as buccal.
            const double d = (v.GetPos() - c).Magnitude();
            if (d < best)
            {
                best = d;
                id = v.GetVtxId();
            }
        }
        if (id >= 0)
            m_features.emplace_back(id, mV::Buccal);
        return true;
    }

    const mVPlane buccal(c, m_tooth->Direction(2));
    const mVPlane mesial(c, m_tooth->Direction(1));
    const bool premolar = type == ToothPremolar;
    // Premolars: buccal and lingual halves; others: quarters by the buccal and mesial planes.
    const int groups = premolar ? 2 : 4;
    std::array<double, 4> best{SearchMin, SearchMin, SearchMin, SearchMin};
    std::array<int32_t, 4> ids{-1, -1, -1, -1};
    for (const mVVertex& v : vertices)
    {
        int group = Signed(buccal, v.GetPos()) > 0.0 ? 0 : 1;
        // Groups 0 and 1 are the buccal quarters, 2 and 3 the lingual ones, with the mesial
        // quarter first in each pair. A vertex that is lingual and not mesial gets 2 * 1 + 1 = 3.
        if (!premolar)
            group = 2 * group + (Signed(mesial, v.GetPos()) > 0.0 ? 0 : 1);
        const double t = along(v);
        // Each group keeps its lowest vertex along the third axis.
        if (t < best[group])
        {
            best[group] = t;
            ids[group] = v.GetVtxId();
        }
    }
    for (int g = 0; g < groups; ++g)
    {
        // An empty group adds nothing: -1 is no vertex and would not be read back.
        if (ids[g] < 0)
            continue;
        const bool isBuccal = premolar ? g == 0 : g < 2;
        m_features.emplace_back(ids[g], isBuccal ? mV::Buccal : mV::Lingual);
    }
    return true;
}

// Picks three crown vertices along the section through the gum line's center: a middle one and one
// on either side, where the section leaves the middle half of the crown. Returns false without a
// crown, a section or a vertex to start from.
bool mVToothRef::TryFixCenterCurve()
{
    if (!m_crown || m_tooth == nullptr)
        return false;
    const mVPoint c = m_tooth->GetGumLine().GetCenterPos();
    const mVVector x = m_tooth->Direction(1);
    const mVPlane across(c, x);
    double dmin = SearchMin, dmax = SearchMax;
    for (const mVVertex& v : m_crown->GetVertices())
    {
        const double d = Signed(across, v.GetPos());
        dmin = std::min(dmin, d);
        dmax = std::max(dmax, d);
    }
    // The slab between a and d holds the middle half of the crown along x.
    const mVPlane a(c + x * (dmax / 2.0), x);
    const mVPlane d(c + x * (dmin / 2.0), x);

    std::vector<std::vector<mVEdgePoint>> cuts;
    m_crown->Intersect(mVPlane(c, m_tooth->Direction(2)), cuts);
    if (cuts.empty() || cuts.front().empty())
        return false;
    std::vector<mVEdgePoint> line = cuts.front();
    // A closed section repeats its first element at the end. The repeat is dropped and the loop
    // opened right behind the point farthest from the center, so that the walks to both sides of
    // the middle don't run into the seam. With six points and the farthest at 3, the order becomes
    // 4, 5, 0, 1, 2, 3.
    if (line.size() > 1 && line.front().element == line.back().element)
    {
        line.pop_back();
        double far = SearchMax;
        size_t farIndex = 0;
        for (size_t i = 0; i < line.size(); ++i)
        {
            const double dist = (line[i].point - c).Magnitude();
            if (dist > far)
            {
                far = dist;
                farIndex = i;
            }
        }
        if (far > 0.0)
            std::rotate(line.begin(), line.begin() + static_cast<std::ptrdiff_t>(farIndex) + 1,
                        line.end());
    }

    const int count = static_cast<int>(line.size());
    int m = -1;
    double nearest = SearchMin;
    for (int i = 0; i < count; ++i)
    {
        const double dist = (line[static_cast<size_t>(i)].point - c).Magnitude();
        // The middle must be a point on a mesh vertex; edge crossings are passed over even when
        // they lie nearer.
        if (OnVertex(line[static_cast<size_t>(i)]) && dist < nearest)
        {
            nearest = dist;
            m = i;
        }
    }
    if (m < 0)
        return false;
    const auto outside = [&](int i)
    {
        const mVPoint& p = line[static_cast<size_t>(i)].point;
        // Both planes share the normal x, so between them the two distances differ in sign and the
        // product is negative.
        return Signed(a, p) * Signed(d, p) > 0.0;
    };
    int e1 = count;
    for (int i = m + 1; i < count; ++i)
        if (outside(i))
        {
            e1 = i;
            break;
        }
    int e2 = -1;
    for (int i = m - 1; i >= 0; --i)
        if (outside(i))
        {
            e2 = i;
            break;
        }

    const std::vector<mVVertex>& vertices = m_crown->GetVertices();
    const int32_t middle = SnapToVtx(vertices, line[static_cast<size_t>(m)]);
    // When a walk found no point outside the slab, e1 is still count or e2 is still -1; clamping
    // then takes the last or first point of the section.
    const int32_t p = SnapToVtx(vertices, line[static_cast<size_t>(std::min(e1, count - 1))]);
    const int32_t q = SnapToVtx(vertices, line[static_cast<size_t>(std::max(e2, 0))]);
    // SnapToVtx may return -1, so the ids are checked before they index the vertices.
    if (!m_crown->IsValidVtx(p) || !m_crown->IsValidVtx(q) || !m_crown->IsValidVtx(middle))
        return false;
    const bool qMesial =
        (vertices[static_cast<size_t>(q)].GetPos() - vertices[static_cast<size_t>(p)].GetPos())
            .Dot(x) > 0.0;
    auto curve = std::make_unique<mVCenterCurve>();
    // Slot 0 always gets the end lying farther along x. The curve stores tooth ids, so the crown
    // ids are translated here, while the curve itself is created on the crown mesh.
    curve->SetVtx(0, m_crown->GetToothVtxId(qMesial ? q : p));
    curve->SetVtx(1, m_crown->GetToothVtxId(middle));
    curve->SetVtx(2, m_crown->GetToothVtxId(qMesial ? p : q));
    curve->CreateCurve(m_crown.get());
    m_centerCurve = std::move(curve);
    return true;
}

void mVToothRef::Correct()
{
    if (m_tooth == nullptr || !m_centerCurve)
        return;
    // The curve goes first, because sorting molar features uses its middle vertex.
    m_centerCurve->Correct(m_tooth);
    CorrectFeatureVtx();
}

void mVToothRef::CorrectFeatureVtx()
{
    const ToothType type = m_tooth->GetToothType();
    const size_t wanted = type == ToothPremolar ? 2 : type == ToothMolar ? 4 : 0;
    // Other tooth types have no order to restore, and an incomplete or overfull set is left as it
    // is.
    if (wanted == 0 || m_features.size() != wanted)
        return;
    for (const mVFeatureVtx& f : m_features)
        if (!m_tooth->IsValidVtx(f.GetVtxId()))
            return;
    const auto pos = [&](int32_t id) { return m_tooth->GetVertex(id).GetPos(); };

    if (type == ToothPremolar)
    {
        if ((pos(m_features[0].GetVtxId()) - pos(m_features[1].GetVtxId()))
                .Dot(m_tooth->Direction(2)) < 0.0)
        {
            // Only the ids change places; the sides stay, so entry 0 ends up with the more buccal
            // vertex.
            const int32_t first = m_features[0].GetVtxId();
            m_features[0].SetVtxId(m_features[1].GetVtxId());
            m_features[1].SetVtxId(first);
        }
        return;
    }

    const int32_t middle = m_centerCurve->GetMiddleVtx();
    if (!m_tooth->IsValidVtx(middle))
        return;
    const mVPlane buccal(pos(middle), m_tooth->Direction(2));
    const mVPlane mesial(pos(middle), m_tooth->Direction(1));
    std::vector<int32_t> ids;
    for (const mVFeatureVtx& f : m_features)
        ids.push_back(f.GetVtxId());
    const auto byPlane = [&](const mVPlane& plane)
    {
        return [&plane, &pos](int32_t l, int32_t r)
        { return Signed(plane, pos(l)) > Signed(plane, pos(r)); };
    };
    // Sorts by buccal distance first, then each half by mesial distance. Ids 10, 11, 12, 13 at
    // buccal distances 3, -2, 4, -1 become 12, 10, 13, 11; the pairs 12, 10 and 13, 11 are then
    // ordered within themselves. The result is buccal before lingual, and mesial first in each
    // pair. The split is by rank, so two vertices are always buccal whatever the signs.
    std::stable_sort(ids.begin(), ids.end(), byPlane(buccal));
    std::stable_sort(ids.begin(), ids.begin() + 2, byPlane(mesial));
    std::stable_sort(ids.begin() + 2, ids.end(), byPlane(mesial));
    for (size_t i = 0; i < ids.size(); ++i)
        m_features[i] = mVFeatureVtx(ids[i], i < 2 ? mV::Buccal : mV::Lingual);
}

void mVToothRef::UpdateCenterCurveVtx(int index, int32_t toothVtxId)
{
    // An id outside the tooth would be saved and refused when the case is read back.
    if (!m_centerCurve || !m_crown || index < 0 || index > 2 || m_tooth == nullptr ||
        !m_tooth->IsValidVtx(toothVtxId))
        return;
    m_centerCurve->SetVtx(index, toothVtxId);
    // The curve runs through the vertices, so it must be created anew after one changes; that
    // takes the crown, and so Initialize must have succeeded before.
    m_centerCurve->CreateCurve(m_crown.get());
}

// Cuts the tooth along its X plane, fits a curve to the buccal part of the section and puts the
// frame's origin halfway up that part. A failure at any point leaves the present m_facc in place.
bool mVToothRef::TryFixFacc()
{
    if (m_tooth == nullptr)
        return false;
    const mVFrame& frame = m_tooth->GetFrame();
    const mVPoint& origin = frame.GetOrigin();
    std::vector<std::vector<mVEdgePoint>> cuts;
    m_tooth->Intersect(mVPlane(origin, frame.DirX()), cuts);
    const std::vector<mVEdgePoint>* longest = nullptr;
    for (const std::vector<mVEdgePoint>& cut : cuts)
        if (longest == nullptr || cut.size() > longest->size())
            longest = &cut;
    if (longest == nullptr || longest->empty())
        return false;
    std::vector<mVEdgePoint> line = *longest;
    RemoveRootPoint(line);

    const mVPlane buccal(origin, m_tooth->Direction(2));
    mVPlane occlusal(origin, m_tooth->Direction(3));
    // The section should begin on the buccal side, because the fit below takes the points from the
    // start up to f.
    if (!line.empty() && Signed(buccal, line.front().point) < 0.0)
        std::reverse(line.begin(), line.end());
    int f = -1;
    double best = SearchMin;
    for (size_t i = 0; i < line.size(); ++i)
    {
        if (Signed(buccal, line[i].point) < 0.0)
            continue;
        const double d = Signed(occlusal, line[i].point);
        // f is the lowest point along the third direction on the buccal side, where the buccal run
        // ends. It stays -1 when no point qualifies, and fit is then empty at first.
        if (d < best)
        {
            best = d;
            f = static_cast<int>(i);
        }
    }
    std::vector<mVPoint> fit;
    for (int i = 0; i <= f; ++i)
        fit.push_back(line[static_cast<size_t>(i)].point);
    // The curve fit needs five points; a short buccal run takes the whole section as well.
    if (fit.size() < MinFitPoints)
        for (const mVEdgePoint& p : line)
            fit.push_back(p.point);
    std::reverse(fit.begin(), fit.end());
    if (fit.size() < 2)
        return false;
    std::unique_ptr<mVSplineCurve> curve = mVSplineCurve::MakeApproximateCurve(
        fit, {0, static_cast<int>(fit.size()) - 1}, false, FaccDeviation);
    if (!curve)
        return false;

    // Shifts the plane to the mean height of the two ends: heights of -5 and 3 move it to -1.
    occlusal.Offset((Signed(occlusal, fit.front()) + Signed(occlusal, fit.back())) / 2.0);
    for (size_t i = 0; i + 1 < fit.size(); ++i)
    {
        mVPoint fa;
        // The first segment that meets the shifted plane supplies the origin; the axes are those
        // of the tooth's frame.
        if (!occlusal.Intersect(mVLineSegment(fit[i], fit[i + 1]), fa))
            continue;
        auto facc = std::make_unique<mVFacc>();
        mVFrame faFrame = frame;
        faFrame.SetOrigin(fa);
        facc->SetFrame(faFrame);
        facc->SetCurve(curve.release());
        m_facc = std::move(facc);
        return true;
    }
    return false;
}

void mVToothRef::RemoveRootPoint(std::vector<mVEdgePoint>& points) const
{
    const auto root = [this](const mVEdgePoint& p) { return IsRootPoint(p); };
    const auto first = std::find_if(points.begin(), points.end(), root);
    // A run of crown points may wrap over the end of the list. Starting behind the first root
    // point joins it: c1 c2 r1 r2 c3 c4 turns into r2 c3 c4 c1 c2 r1, and removing the roots
    // leaves c3 c4 c1 c2. A list that begins with a root point needs no turn.
    if (first != points.end() && first != points.begin())
        std::rotate(points.begin(), first + 1, points.end());
    points.erase(std::remove_if(points.begin(), points.end(), root), points.end());
}

bool mVToothRef::IsRootPoint(const mVEdgePoint& point) const
{
    std::vector<int32_t> faces;
    if (OnVertex(point))
        m_tooth->GetAdjacentFaces(static_cast<const mVVertex*>(point.element)->GetVtxId(), faces,
                                  false);
    else if (OnEdge(point))
    {
        const mVEdge* edge = static_cast<const mVEdge*>(point.element);
        // An edge on the mesh border has no second face, and the negative id must not reach
        // GetFace.
        for (const int32_t f : {edge->Get1stFaceId(), edge->Get2ndFaceId()})
            if (f >= 0)
                faces.push_back(f);
    }
    // One face that isn't gum is enough to keep a point, so points on the border of the crown
    // stay. all_of is true for an empty list, so a point on neither a vertex nor an edge counts as
    // root.
    return std::all_of(faces.begin(), faces.end(),
                       [this](int32_t f)
                       { return m_tooth->GetFace(f).GetFaceStyle() == FACE_STYLE_GUM; });
}

// Turns a section point into a vertex id: its own vertex, or the nearer end of its edge, with the
// second end taken on a tie. The vertices must belong to the mesh that was cut, because the edge's
// ids index them directly. Returns -1 for a point on neither.
int mVToothRef::SnapToVtx(const std::vector<mVVertex>& vertices, const mVEdgePoint& point) const
{
    if (OnVertex(point))
        return static_cast<const mVVertex*>(point.element)->GetVtxId();
    if (!OnEdge(point))
        return -1;
    int32_t a = -1, b = -1;
    static_cast<const mVEdge*>(point.element)->Get2VtxId(a, b);
    const double da = (vertices[static_cast<size_t>(a)].GetPos() - point.point).Magnitude();
    const double db = (vertices[static_cast<size_t>(b)].GetPos() - point.point).Magnitude();
    return da < db ? a : b;
}
