#pragma once
// The dental arch of one jaw as a symmetric beta-function arch form y = D (1 - (2x/W)^2)^p in
// the arch's own frame, fitted from the teeth's feature points and approximated by a
// B-spline in the jaw's base plane.

#include "core/mVCoreExport.h"
#include "math/mVFrame.h"
#include "math/mVLine.h"
#include "math/mVPlane.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class mVModel;
class mVSplineCurve;
class mVTooth;

// Depth D, width W and exponent p of the arch form (millimetres); negative means not set.
struct BetaEquation
{
    double D = -1.0;
    double W = -1.0;
    double p = -1.0;
};

class MV_CORE_EXPORT mVArchCurve
{
public:
    // Lower, no model, zero plane and frame, no spline, D, W and p unset.
    mVArchCurve();
    mVArchCurve(bool upper, mVModel* model, const mVPlane& basePlane);
    // Copies everything and gives the copy its own copy of the spline.
    mVArchCurve(const mVArchCurve& other);
    mVArchCurve& operator=(const mVArchCurve& other);
    virtual ~mVArchCurve();

    bool IsUpper() const { return m_bUpper; }
    void SetUpper(bool upper) { m_bUpper = upper; }
    mVPlane& GetBasePlane() { return m_basePlane; }
    const mVPlane& GetBasePlane() const { return m_basePlane; }
    void SetBasePlane(const mVPlane& plane) { m_basePlane = plane; }
    // Origin on the symmetry line at the back of the arch, Y towards the front, X across.
    mVFrame& GetFrame() { return m_frame; }
    const mVFrame& GetFrame() const { return m_frame; }
    void SetFrame(const mVFrame& frame) { m_frame = frame; }
    const BetaEquation& GetBetaEquation() const { return m_beta; }
    void SetBetaEquation(const BetaEquation& beta) { m_beta = beta; }
    // Owned by the arch curve; null when it has none.
    mVSplineCurve* GetCurve() const { return m_curve.get(); }
    // Takes the spline (null allowed); the one held before is deleted unless it is the same.
    void SetSplineCurve(mVSplineCurve* curve);
    // Through the frame origin along its Y axis.
    mVLine GetSymLine() const;
    // origin + D * Y.
    mVPoint ApexPoint() const;

    // Collects the feature points of the model's teeth in the base plane (an upper arch
    // first turns its plane against the upper jaw's Z axis), lays the frame along symLine,
    // estimates the unset D, W, p and fits the spline. False without a model (or, for an
    // upper arch, an upper jaw), when D, W or p cannot be estimated as finite positive
    // numbers, or when the fit fails.
    bool CreateByDefault(const mVLine& symLine);
    // Edits; each refits the spline. A point that would give D, W or p that are not finite
    // and positive leaves the arch curve unchanged, and so does UpdateBottomPoint or
    // UpdateWaistPoint on an arch curve without a spline.
    void UpdateApexPoint(const mVPoint& apex);
    void UpdateBottomPoint(const mVPoint& bottom);
    void UpdateWaistPoint(const mVPoint& waist);
    void UpdateSymLine(const mVLine& line);

    // Incisors and canines: the middle vertex of the centre curve; premolars: the first
    // buccal feature vertex; others: the midpoint of the first two buccal feature vertices.
    // The origin for a tooth that lacks what it needs.
    static mVPoint GetFeaturePoint(const mVTooth* tooth);
    // From the mesial points of the central incisors towards the mean feature point of the
    // rearmost complete set of four same-numbered teeth, all projected onto the plane.
    static mVLine EvaluateSymLine(const mVModel* model, const mVPlane& plane);

    // uint8 upper, plane, frame, D, W, p, spline record. Without a spline an empty record
    // (degree 3, no points, no knots) is written, which Read takes back as no spline. The
    // version is not used.
    void Write(std::ostream& out, int32_t version) const;
    // Reads that record. False (stream failed, arch curve unchanged) when it is cut short
    // or its spline record is refused. The model and the feature groups are not stored.
    bool Read(std::istream& in, int32_t version);

private:
    static bool TryGetFeaturePoint(const mVTooth* tooth, mVPoint& out);
    static bool IsUsable(const BetaEquation& beta);
    void CollectPoint();
    bool CalculateFrame(const mVLine& symLine);
    // Midpoint (or single point) of the first non-empty group from the front or the back.
    bool GetFirstValidPoint(bool fromFront, mVPoint& out) const;
    mVPoint GetFirstValidPoint(bool fromFront) const;
    void SetupBetaEquation();
    // Refits the spline from D, W and p; false (spline kept) unless all three are finite and
    // positive; false without a spline when the fit itself fails.
    bool FitCurve();

    mVModel* m_model = nullptr;
    bool m_bUpper = false;
    mVPlane m_basePlane;
    std::vector<std::vector<mVPoint>> m_groups;
    std::unique_ptr<mVSplineCurve> m_curve;
    mVFrame m_frame;
    BetaEquation m_beta;
};
