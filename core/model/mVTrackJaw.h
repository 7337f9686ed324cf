#pragma once
// A recording of the patient's jaw movements: per named movement a list of samples of five
// tracked points, registered into one reference frame, with the jaw frames, the incisal point
// and the two condyle points of the hinge axis derived from it. Lengths in millimetres.

#include "core/mVCoreExport.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <array>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

class mVCircleArc;

// One sample: the five tracked points, 120 bytes in a jaw-motion file.
struct stJawNode
{
    mVPoint points[5];
};

class MV_CORE_EXPORT mVTrackJaw
{
public:
    // Empty records, flag false, zero frames and points, both matrices the 4x4 identity.
    mVTrackJaw();

    // The jaw-motion file ("mvj", no frame): int32 lead word, int32 motion count, per motion a
    // name text, an int32 sample count and the samples (120 bytes each), a flag, six texts and
    // the move matrix; then Init(0). A later motion of the same name replaces the earlier one.
    // False, the record unchanged and the stream failed, when the stream ends early, a count is
    // negative or exceeds the bytes left, or the move matrix is not a finite 4x4 matrix. The
    // version takes no part.
    bool Read(std::istream& in, int version);
    // The system writes no jaw-motion files: writes nothing.
    void Write(std::ostream& out, int version) const;

    // Registers the movements into the reference frame and derives frames, incisal and condyle
    // points from the untransformed records. frameChoice picks the starting working frame (below
    // 1, 1, above 1). Without "Lower" samples the registration uses the world frame and the jaw
    // frames stay the world frame; without "Lower" or "Chew" samples the condyle points stay at
    // the origin.
    void Init(int frameChoice);
    // Lower- and upper-jaw frames from the mean rest points 0, 1, 2 (the world frame when they
    // are missing or degenerate) and the incisal point, the midpoint of the mean lower points
    // 0 and 1.
    void CalFrameAndIncisal();
    // The condyle points: a default hinge axis from anatomical proportions, corrected by circles
    // fitted to the "Chew" paths that lie near it. Leaves the points unchanged without "Chew"
    // samples or a non-degenerate triangle of mean "Lower" points.
    void CalCondyle();

    // Every point of every sample becomes m times the point (4x4 affine).
    static void Transform(const mVMatrix& m, std::vector<stJawNode>& samples);
    // The display transform applied by GetTrack and GetCondylePts.
    void SetTransform(const mVMatrix& m) { m_transform = m; }
    // The move matrix read from the file.
    mVMatrix GetMoveMatrix() const { return m_moveMatrix; }
    // For "Left", "Right", "Front", "Retraction" or "Open": per sample of that registered
    // movement its five points placed by the display transform. Empty for any other name.
    std::vector<std::vector<mVPoint>> GetTrack(const std::string& name) const;
    // Condyle points A and B placed by the display transform.
    std::vector<mVPoint> GetCondylePts() const;

    // Kasa least-squares circle through the points projected into the XY plane of frame (rebuilt
    // from its origin, X and Y); the projections are appended to projected. False, circle
    // unchanged, for fewer than 3 points. Collinear points give a circle with a non-finite
    // centre.
    static bool Circle_ALG2(const std::vector<mVPoint>& points, mVCircleArc& circle,
                            std::vector<mVPoint>& projected, mVFrame frame);
    // The points in order without those that lie within distance (inclusive) of a point kept
    // before them.
    static std::vector<mVPoint> RemovePoint(const std::vector<mVPoint>& points, double distance);
    // Cuts a back-and-forth path into outward strokes (A) and return strokes (B) of consecutive
    // indices, alternating A, B, A, ... and covering the path; appended to A and B.
    static void Parttition(const std::vector<mVPoint>& path, std::vector<std::vector<int>>& A,
                           std::vector<std::vector<int>>& B);
    // The samples of one stroke of point 0's path: with longest, the outward stroke whose ends
    // lie farthest apart; otherwise the stroke that bulges most from its chord (a return stroke
    // reversed). Empty when there is no stroke.
    static std::vector<std::vector<mVPoint>>
    Parttition(const std::vector<std::vector<mVPoint>>& samples, bool longest);
    // One representative index per non-empty band of n distance bands from the first point.
    // Empty for no points or n below 1.
    static std::vector<int> Parttition(const std::vector<mVPoint>& points, int n);

    // The motions as read, untransformed (Init adds empty entries for the names it uses).
    const std::map<std::string, std::vector<stJawNode>>& GetRecords() const { return m_records; }
    bool GetFlag() const { return m_flag; }
    const std::array<std::string, 6>& GetTexts() const { return m_texts; }
    const mVFrame& GetLowerJawFrame() const { return m_lowerFrame; }
    const mVFrame& GetUpperJawFrame() const { return m_upperFrame; }
    const mVPoint& GetIncisalPoint() const { return m_incisal; }

private:
    // The movement slots, in the order of the names Init registers.
    enum Slot
    {
        kUpper,
        kLower,
        kChew,
        kLeft,
        kRight,
        kFront,
        kRetraction,
        kOpen,
        kSlotCount
    };
    static const char* const s_slotNames[kSlotCount];

    std::map<std::string, std::vector<stJawNode>> m_records;
    bool m_flag = false;
    std::array<std::string, 6> m_texts;
    mVFrame m_frameR0;
    mVFrame m_frameR1;
    mVFrame m_frameR2;
    mVFrame m_frameR3;
    mVFrame m_workFrame;
    mVPoint m_incisal;
    mVFrame m_lowerFrame;
    mVFrame m_upperFrame;
    mVPoint m_condyleA;
    mVPoint m_condyleB;
    double m_condyleHalfDistance = 70.0;
    // The first three define the reference frame the movements are registered into.
    mVPoint m_referencePoints[5];
    std::array<std::vector<std::vector<mVPoint>>, kSlotCount> m_sampleLists;
    std::array<std::vector<stJawNode>, kSlotCount> m_slots;
    mVMatrix m_transform;
    mVMatrix m_moveMatrix;
};
