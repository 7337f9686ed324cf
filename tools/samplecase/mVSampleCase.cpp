#include "tools/samplecase/mVSampleCase.h"

#include "core/mesh/mVReadWriteFile.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVCephMeasure.h"
#include "core/model/mVFacc.h"
#include "core/model/mVFaceProfile.h"
#include "core/model/mVFaceProportion.h"
#include "core/model/mVFeatureVtx.h"
#include "core/model/mVGum.h"
#include "core/model/mVJaw.h"
#include "core/model/mVMidPlane.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "math/mVSplineCurve.h"
#include "tools/samplecase/mVSamplePhotos.h"
#include "tools/samplecase/mVSamplePlans.h"
#include "tools/samplecase/mVSampleTrackJaw.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <utility>
#include <vector>

// World axes: x to the patient's right, y anterior, z superior; the occlusal plane is z = 0.
namespace
{
struct ToothSize
{
    double mesiodistal;
    double buccolingual;
    double crownHeight;
};

// Typical adult crown sizes in mm, by the units digit 1 (central incisor) to 7 (second molar).
const ToothSize kUpperSizes[7] = {{8.6, 7.1, 10.5}, {6.6, 6.2, 9.0}, {7.6, 8.1, 10.0},
                                  {7.0, 9.2, 8.5},  {6.6, 9.0, 7.8}, {10.2, 11.3, 7.5},
                                  {9.2, 11.1, 7.0}};
const ToothSize kLowerSizes[7] = {{5.3, 5.9, 9.0},  {5.9, 6.2, 9.5}, {6.9, 7.7, 11.0},
                                  {7.1, 7.8, 8.5},  {7.2, 8.2, 8.0}, {11.2, 10.4, 7.5},
                                  {10.6, 10.1, 7.0}};
// Half the arch width at the distal end of the second molars, mm.
constexpr double kUpperHalfWidth = 30.0;
constexpr double kLowerHalfWidth = 28.0;
// The upper cusps stand 0.5 mm above the occlusal plane, the lower ones 0.5 mm below it.
constexpr double kOcclusalGap = 0.5;

mVVector Unit(mVVector v)
{
    v.Normalize();
    return v;
}

// The arch: the parabola y = -k x^2 in the plane z = level, measured by arc length from the
// midline.
class Arch
{
public:
    Arch(double halfWidth, double perimeter, double level) : m_level(level)
    {
        // Bisection on k: the arc from the midline to halfWidth must be half the perimeter.
        double lo = 0.0, hi = 1.0;
        for (int i = 0; i < 60; ++i)
        {
            m_k = 0.5 * (lo + hi);
            (ArcLength(halfWidth) < perimeter ? lo : hi) = m_k;
        }
    }
    // x at arc length s >= 0 from the midline (Newton on the arc length).
    double XAt(double s) const
    {
        double x = s;
        for (int i = 0; i < 30; ++i)
            x -= (ArcLength(x) - s) / std::sqrt(1.0 + 4.0 * m_k * m_k * x * x);
        return x;
    }
    mVPoint Point(double x) const { return mVPoint(x, -m_k * x * x, m_level); }
    // Unit tangent towards +x.
    mVVector Tangent(double x) const { return Unit(mVVector(1.0, -2.0 * m_k * x, 0.0)); }
    // Unit normal away from the arch's inside (buccal or labial).
    mVVector Outward(double x) const { return Unit(mVVector(2.0 * m_k * x, 1.0, 0.0)); }

private:
    double ArcLength(double x) const
    {
        const double u = 2.0 * m_k * std::fabs(x);
        const double l = (u * std::sqrt(1.0 + u * u) + std::asinh(u)) / (4.0 * m_k);
        return x < 0 ? -l : l;
    }
    double m_k = 0.05;
    double m_level;
};

double Perimeter(const ToothSize (&sizes)[7])
{
    double sum = 0.0;
    for (const ToothSize& s : sizes)
        sum += s.mesiodistal;
    return sum;
}

// A band swept along the arch from the patient's right to the left end: at every arch sample
// a half ellipse across the ridge, of the given width, rising height towards `up` from
// `base`. Open at both ends and along the cut edge.
void SweepRidge(mVMesh& mesh, const Arch& arch, double halfWidth, int along, int across,
                double width, double height, double base, double up)
{
    const double xEnd = halfWidth + 4.0;
    std::vector<int32_t> ids;
    for (int i = 0; i < along; ++i)
    {
        const double x = xEnd - 2.0 * xEnd * i / (along - 1);
        const mVPoint p = arch.Point(x);
        const mVVector out = arch.Outward(x);
        for (int j = 0; j < across; ++j)
        {
            const double phi = mVPi * j / (across - 1);
            const mVPoint q = mVPoint(p[0], p[1], base) + out * (0.5 * width * std::cos(phi)) +
                              mVVector(0, 0, up * height * std::sin(phi));
            ids.push_back(mesh.AddVertex(q));
        }
    }
    // Faces wound so that the normals face away from the ridge for either direction of up.
    const bool flip = up < 0;
    for (int i = 0; i + 1 < along; ++i)
        for (int j = 0; j + 1 < across; ++j)
        {
            const int32_t a = ids[static_cast<size_t>(i * across + j)];
            const int32_t b = ids[static_cast<size_t>((i + 1) * across + j)];
            const int32_t c = ids[static_cast<size_t>((i + 1) * across + j + 1)];
            const int32_t d = ids[static_cast<size_t>(i * across + j + 1)];
            mesh.AddFace(a, flip ? c : b, flip ? b : c, FACE_STYLE_NORMAL);
            mesh.AddFace(a, flip ? d : c, flip ? c : d, FACE_STYLE_NORMAL);
        }
    mesh.CalculateFaceNormal();
}

// Crown radius at t (0 at the cusp, 1 at the cervix): a dome up to the height of contour,
// then a taper of 15 % to the cervix.
double CrownRadius(double t)
{
    constexpr double contour = 0.65;
    if (t <= contour)
        return std::sin(0.5 * mVPi * t / contour) * 0.999 + 0.001;
    return 1.0 - 0.15 * (t - contour) / (1.0 - contour);
}

struct CrownAxes
{
    mVPoint cervix; // centre of the cervical loop
    mVVector mesial;
    mVVector buccal;
    mVVector occlusal;
};

// Builds one crown: a cusp vertex, rings around it down to the open cervical loop; sets the
// frame, border, gum line and reference features.
void BuildCrown(mVTooth& tooth, const CrownAxes& axes, const ToothSize& size, int rings, int ring)
{
    const double a = 0.5 * size.mesiodistal, b = 0.5 * size.buccolingual, h = size.crownHeight;
    auto at = [&](double t, double theta)
    {
        const double r = CrownRadius(t);
        return axes.cervix + axes.occlusal * (h * (1.0 - t)) +
               axes.mesial * (a * r * std::cos(theta)) + axes.buccal * (b * r * std::sin(theta));
    };
    const int32_t cusp = tooth.AddVertex(at(0.0, 0.0));
    for (int i = 1; i <= rings; ++i)
        for (int j = 0; j < ring; ++j)
            tooth.AddVertex(at(static_cast<double>(i) / rings, 2.0 * mVPi * j / ring));
    auto id = [&](int i, int j) { return static_cast<int32_t>(1 + (i - 1) * ring + (j % ring)); };
    // Outward normals: the ring runs mesial -> buccal, so the winding depends on the side.
    const bool flip = ((axes.mesial * axes.buccal) % axes.occlusal) < 0;
    auto face = [&](int32_t p, int32_t q, int32_t r)
    { tooth.AddFace(p, flip ? r : q, flip ? q : r, FACE_STYLE_NORMAL); };
    for (int j = 0; j < ring; ++j)
        face(cusp, id(1, j + 1), id(1, j));
    for (int i = 1; i < rings; ++i)
        for (int j = 0; j < ring; ++j)
        {
            face(id(i, j), id(i, j + 1), id(i + 1, j + 1));
            face(id(i, j), id(i + 1, j + 1), id(i + 1, j));
        }
    tooth.CalculateFaceNormal();

    // Frame: mesial, then the second axis, then from the crown towards the root.
    const mVVector root = -axes.occlusal;
    tooth.SetFrame(mVFrame(axes.cervix, axes.mesial, root * axes.mesial));

    // Quarter positions of a ring: mesial 0, buccal ring/4, distal ring/2, lingual 3 ring/4.
    const int buccal = ring / 4, distal = ring / 2, lingual = 3 * ring / 4;
    std::vector<int32_t> border;
    for (int j = 0; j < ring; ++j)
        border.push_back(id(rings, j));
    tooth.SetBorders(border);

    mVGumLine line;
    line.SetOwnerMesh(&tooth);
    line.SetBorderVtx(border);
    line.SetBorderVtxType(buccal, mV::BorderControl1);
    line.SetBorderVtxType(lingual, mV::BorderControl1);
    line.SetBorderVtxType(0, mV::BorderControl2);
    line.SetBorderVtxType(distal, mV::BorderControl2);
    line.SetCenterVtx(id(rings, buccal));
    tooth.SetGumLine(line);

    // Cusp tips on the first ring: one buccal for the front teeth, buccal and lingual pairs
    // for premolars and molars.
    mVToothRef& ref = tooth.GetToothRef();
    std::vector<mVFeatureVtx> features{mVFeatureVtx(id(1, buccal), mV::Buccal)};
    if (tooth.GetToothType() == ToothPremolar || tooth.GetToothType() == ToothMolar)
        features.emplace_back(id(1, lingual), mV::Lingual);
    if (tooth.GetToothType() == ToothMolar)
    {
        features.emplace_back(id(1, buccal + ring / 8), mV::Buccal);
        features.emplace_back(id(1, lingual - ring / 8), mV::Lingual);
    }
    ref.SetFeatureVtx(features);

    // Facial axis: the buccal meridian from its occlusal end down to the cervix, through
    // the crown's own vertices, so it bends with the crown towards the tooth's inside; FA
    // point at mid height.
    auto facc = std::make_unique<mVFacc>();
    const mVPoint fa = tooth.GetVertex(id((rings + 1) / 2, buccal)).GetPos();
    facc->SetFrame(mVFrame(fa, tooth.GetFrame().DirX(), tooth.GetFrame().DirY()));
    std::vector<mVPoint> meridian;
    for (int i = 1; i <= rings; ++i)
        meridian.push_back(tooth.GetVertex(id(i, buccal)).GetPos());
    facc->SetCurve(mVSplineCurve::MakeInterpolateCurve(meridian, false).release());
    ref.SetFacc(facc.release());

    // Centre curve over the crown: mesial and distal contour points and the cusp.
    const mVVector up = axes.occlusal;
    auto centre = std::make_unique<mVCenterCurve>();
    const int contourRing = std::max(1, (rings * 2) / 3);
    centre->SetVtx(0, id(contourRing, 0));
    centre->SetVtx(1, cusp);
    centre->SetVtx(2, id(contourRing, distal));
    centre->SetCurve(mVSplineCurve::CreateByEndPointAndTangent(
                         tooth.GetVertex(id(contourRing, 0)).GetPos(),
                         tooth.GetVertex(id(contourRing, distal)).GetPos(), &up, &up)
                         .release());
    ref.SetCenterCurve(centre.release());
}

void AddJawAndTeeth(mVModel& model, bool upper, const mVSampleCaseOptions& o)
{
    const ToothSize(&sizes)[7] = upper ? kUpperSizes : kLowerSizes;
    const double halfWidth = upper ? kUpperHalfWidth : kLowerHalfWidth;
    const double level = upper ? kOcclusalGap : -kOcclusalGap;
    const double towardsRoot = upper ? 1.0 : -1.0;
    const Arch arch(halfWidth, Perimeter(sizes), 0.0);

    // The cervical loops of the crowns lie on the ridge top, 8.5 mm from the occlusal plane.
    const double ridgeTop = level + towardsRoot * 8.5;
    auto jaw = std::make_unique<mVJaw>();
    jaw->SetUpper(upper);
    SweepRidge(*jaw, arch, halfWidth, o.jawArchSamples, o.jawRidgeSamples, 11.0, 9.0,
               ridgeTop + towardsRoot * 9.0, -towardsRoot);
    // First axis anterior, third towards the cut edge of the scan.
    const mVVector jawZ(0, 0, towardsRoot);
    jaw->SetFrame(mVFrame(arch.Point(0.0) + mVVector(0, -20.0, ridgeTop), mVVector(0, 1, 0),
                          jawZ * mVVector(0, 1, 0)));
    mVJaw* jawPtr = jaw.get();
    model.AddEntity(jaw.release());

    // Quadrants: upper right 1, upper left 2, lower left 3, lower right 4; right is +x.
    const int right = upper ? 1 : 4, left = upper ? 2 : 3;
    for (const int quadrant : {right, left})
    {
        const double side = quadrant == right ? 1.0 : -1.0;
        double s = 0.0;
        for (int unit = 1; unit <= 7; ++unit)
        {
            const ToothSize& size = sizes[unit - 1];
            const double x = side * arch.XAt(s + 0.5 * size.mesiodistal);
            s += size.mesiodistal;
            auto tooth = std::make_unique<mVTooth>();
            tooth->SetFDI(quadrant * 10 + unit);
            tooth->SetParent(jawPtr);
            const mVPoint p = arch.Point(x);
            CrownAxes axes{mVPoint(p[0], p[1], level + towardsRoot * size.crownHeight),
                           -arch.Tangent(x) * side, arch.Outward(x), mVVector(0, 0, -towardsRoot)};
            BuildCrown(*tooth, axes, size, o.crownRings, o.crownRingSamples);
            model.AddEntity(tooth.release());
        }
    }

    auto gum = std::make_unique<mVGum>();
    gum->SetParent(jawPtr);
    SweepRidge(*gum, arch, halfWidth, std::max(8, o.jawArchSamples / 2),
               std::max(4, o.jawRidgeSamples / 2), 13.0, 2.5, ridgeTop + towardsRoot * 1.5,
               -towardsRoot);
    model.AddEntity(gum.release());
}

// Landmarks of a lateral cephalogram and profile photograph, in mm: x anterior, y inferior,
// sella at the origin.
const mVSampleLandmarks kLateral = {
    {13, {-12, 12}},  {14, {55, 8}},    {15, {101, 36}}, {16, {74, 102}}, {5, {88, 48}},
    {19, {-40, -40}}, {20, {-30, -40}}, {21, {68, -12}}, {22, {0, 0}},    {23, {-8, 30}},
    {24, {2, 80}},    {25, {64, 110}},  {26, {-10, 42}}, {27, {12, 20}},  {28, {20, 30}},
    {29, {78, 42}},   {30, {28, 45}},   {31, {76, 52}},  {32, {80, 72}},  {33, {68, 48}},
    {34, {78, 70}},   {35, {66, 92}},   {36, {72, 90}},  {37, {70, 108}}, {38, {20, 98}},
    {39, {-10, 22}},  {40, {-14, 26}},  {41, {45, 70}},  {42, {45, 71}},  {43, {78, -12}},
    {44, {100, 35}},  {45, {88, 48}},   {46, {92, 62}},  {47, {90, 80}},  {48, {86, 104}}};
// Landmarks of a frontal photograph, in mm: x to the image's right, y inferior.
const mVSampleLandmarks kFrontal = {{1, {-32, 0}}, {2, {32, 0}},   {3, {0, -75}},   {4, {0, -10}},
                                    {5, {0, 52}},  {6, {0, 120}},  {7, {-72, -20}}, {8, {-46, 0}},
                                    {9, {-17, 0}}, {10, {17, 0}},  {11, {46, 0}},   {12, {72, -20}},
                                    {15, {0, 38}}, {17, {-4, 72}}, {18, {4, 72}}};

// Fractions along the sides of the sample photo that shows them, with a few pixels of seeded
// jitter (inside the drawn mark); the ruler stays exact.
template <typename Measure>
std::unique_ptr<Measure> PlaceLandmarks(const std::vector<int32_t>& tags,
                                        const mVSampleLandmarks& table,
                                        const mVSampleCanvas& canvas, std::mt19937& random)
{
    auto measure = std::make_unique<Measure>();
    for (const int32_t tag : tags)
    {
        const auto found = table.find(tag);
        if (found == table.end())
            continue;
        const bool ruler = tag == 19 || tag == 20;
        const int dx = ruler ? 0 : static_cast<int>(random() % 5) - 2;
        const int dy = ruler ? 0 : static_cast<int>(random() % 5) - 2;
        mVImagePoint point(tag, (canvas.PixelX(found->second.first) + dx) / canvas.width,
                           (canvas.PixelY(found->second.second) + dy) / canvas.height);
        point.SetColor(measure->GetPointColor(tag));
        measure->AddMeasurePoint(point);
    }
    return measure;
}

void AddMeasures(mVModel& model, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<int32_t> lateralTags;
    for (const auto& entry : kLateral)
        lateralTags.push_back(entry.first);
    std::vector<std::unique_ptr<mVImageMeasure>> measures;
    measures.push_back(
        PlaceLandmarks<mVCephMeasure>(lateralTags, kLateral, mVSamplePhotos::Lateral(), random));

    std::vector<int32_t> tags;
    mVFaceProportion().GetCandidatePoints(tags);
    measures.push_back(
        PlaceLandmarks<mVFaceProportion>(tags, kFrontal, mVSamplePhotos::Frontal(), random));
    tags.clear();
    mVFaceProfile().GetCandidatePoints(tags);
    measures.push_back(
        PlaceLandmarks<mVFaceProfile>(tags, kLateral, mVSamplePhotos::Lateral(), random));
    tags.clear();
    mVMidPlane().GetCandidatePoints(tags);
    auto mid = PlaceLandmarks<mVMidPlane>(tags, kFrontal, mVSamplePhotos::Frontal(), random);
    // The face's mid plane is the model's x = 0 plane; the tooth points are the mesial
    // contacts of the upper central incisors.
    mVPoint incisors;
    model.GetIncisorMidPoint(true, incisors);
    mid->SetToothPoint(incisors + mVVector(-0.2, 0, 0), incisors + mVVector(0.2, 0, 0));
    mid->SetFrame(mVFrame(mVPoint(0, 0, 0), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    measures.push_back(std::move(mid));
    model.AddImageMeasures(std::move(measures));
}

void AppendCorners(const mVMesh& mesh, std::vector<mVPoint>& corners)
{
    for (const mVFace& face : mesh.GetFaces())
        for (int k = 0; k < 3; ++k)
            corners.push_back(mesh.GetVertex(face.VtxId(k)).GetPos());
}

bool WriteJawStl(const mVModel& model, bool upper, const std::string& path)
{
    const mVJaw* jaw = model.GetJaw(upper);
    if (jaw == nullptr)
        return false;
    std::vector<mVPoint> corners;
    corners.reserve(static_cast<size_t>(jaw->GetFaceCount()) * 3);
    AppendCorners(*jaw, corners);
    return mVReadWriteFile().WriteSTL(path, corners);
}

// A scan of the arch as an intraoral scanner gives it: the jaw and its crowns in one soup.
bool WriteScanStl(const mVModel& model, bool upper, const std::string& path)
{
    const mVJaw* jaw = model.GetJaw(upper);
    if (jaw == nullptr)
        return false;
    std::vector<mVPoint> corners;
    AppendCorners(*jaw, corners);
    for (const mVTooth* tooth : model.GetTeeth())
        if (tooth->IsUpper() == upper)
            AppendCorners(*tooth, corners);
    return mVReadWriteFile().WriteSTL(path, corners);
}

// The case's jaws and gums with every tooth moved; copies keep the ids of the case.
std::unique_ptr<mVModel> BuildFollowUp(const mVModel& model)
{
    auto followUp = std::make_unique<mVModel>();
    followUp->SetCaseInfo(model.GetCaseInfo());
    for (const mVJaw* jaw : model.GetJaws())
        followUp->AddEntity(new mVJaw(*jaw));
    mVMatrix shift(4, 4);
    shift.SetIdentity();
    for (int i = 0; i < 3; ++i)
        shift[i][3] = mVSampleCase::FollowUpShift[i];
    for (const mVTooth* tooth : model.GetTeeth())
    {
        auto moved = std::make_unique<mVTooth>(*tooth);
        moved->SetParent(followUp->GetJaw(tooth->IsUpper()));
        moved->Transform(shift);
        followUp->AddEntity(moved.release());
    }
    for (const mVGum* gum : model.GetGums())
    {
        auto copy = std::make_unique<mVGum>(*gum);
        copy->SetParent(followUp->GetJaw(gum->IsUpper()));
        followUp->AddEntity(copy.release());
    }
    return followUp;
}
} // namespace

mVSampleCaseOptions mVSampleCaseOptions::Heavy()
{
    mVSampleCaseOptions o;
    o.jawArchSamples = 1001;
    o.jawRidgeSamples = 151; // 2 x 1000 x 150 = 300k faces
    o.crownRings = 100;
    o.crownRingSamples = 100; // 100 + 2 x 99 x 100 = 19,900 faces
    return o;
}

mVSampleCaseOptions mVSampleCaseOptions::Light()
{
    mVSampleCaseOptions o;
    o.jawArchSamples = 24;
    o.jawRidgeSamples = 6;
    o.crownRings = 4;
    o.crownRingSamples = 8;
    return o;
}

std::unique_ptr<mVModel> mVSampleCase::Build(const mVSampleCaseOptions& options)
{
    auto model = std::make_unique<mVModel>();
    mVCaseInfo info;
    info.SetPatientNo(PatientNo);
    info.SetCaseNo(CaseNo);
    info.SetPatientName(PatientName);
    model->SetCaseInfo(info);
    AddJawAndTeeth(*model, true, options);
    AddJawAndTeeth(*model, false, options);
    model->SortTeeth();
    AddMeasures(*model, options.seed);
    model->SetNextEntityId();
    mVSamplePlans::Add(*model);
    return model;
}

std::string mVSampleCase::ModelPath(const std::string& caseFolder)
{
    return caseFolder + "/" + PatientNo + "-" + CaseNo + ".mvd";
}

std::string mVSampleCase::MeasurePath(const std::string& caseFolder)
{
    return caseFolder + "/" + PatientNo + "-" + CaseNo + ".mvm";
}

std::string mVSampleCase::FollowUpModelPath(const std::string& caseFolder)
{
    return caseFolder + "/followup/" + PatientNo + "-" + CaseNo + "-followup.mvd";
}

std::string mVSampleCase::FollowUpScanPath(const std::string& caseFolder, bool upper)
{
    return caseFolder + (upper ? "/followup/upperScan.stl" : "/followup/lowerScan.stl");
}

bool mVSampleCase::WriteFollowUp(const mVModel& model, const std::string& caseFolder)
{
    std::error_code error;
    std::filesystem::create_directories(caseFolder + "/followup", error);
    if (error)
        return false;
    const std::unique_ptr<mVModel> followUp = BuildFollowUp(model);
    return followUp->SaveModelFile(FollowUpModelPath(caseFolder)) &&
           WriteScanStl(*followUp, true, FollowUpScanPath(caseFolder, true)) &&
           WriteScanStl(*followUp, false, FollowUpScanPath(caseFolder, false));
}

std::string mVSampleCase::WriteCaseFolder(const mVModel& model, const std::string& root)
{
    const std::string folder = root + "/" + PatientNo + "-" + PatientName + "/" + CaseNo;
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return {};
    bool ok = model.SaveModelFile(ModelPath(folder)) &&
              model.SaveMeasureFile(MeasurePath(folder)) &&
              WriteJawStl(model, true, folder + "/upperJaw.stl") &&
              WriteJawStl(model, false, folder + "/lowerJaw.stl") &&
              mVSamplePhotos::Write(folder, kLateral, kFrontal) &&
              mVSampleTrackJaw::Write(folder) && WriteFollowUp(model, folder);
    for (const mVPlan* plan : model.GetPlanMgr().GetPlanList())
        ok = ok && model.SavePlanFile(mVSamplePlans::PlanPath(folder, plan->GetId()), *plan);
    return ok ? folder : std::string();
}
