#pragma once
// Geometry read off one tooth: plane sections reduced to one polyline, the cross at the
// facial-axis (FA) point, a cross chain cut between two planes, and local frames at the FA
// point and on the lingual surface. Gum and root faces (style 2) are never looked at.

#include "core/mVCoreExport.h"
#include "core/mesh/mVEdgePoint.h"
#include "math/mVFrame.h"
#include "math/mVPlane.h"
#include "math/mVPoint.h"

#include <vector>

class mVTooth;

class MV_CORE_EXPORT mVToothHelper
{
public:
    // The longest polyline of the tooth's section by the plane (the first of equally long
    // ones). False, and out unchanged, when the plane misses the tooth or tooth is null.
    static bool Intersect(const mVTooth* tooth, const mVPlane& plane,
                          std::vector<mVEdgePoint>& out);
    // The same as positions; out is replaced only on success.
    static bool Intersect(const mVTooth* tooth, const mVPlane& plane, std::vector<mVPoint>& out);

    // Sections through the FA point across the facial-axis record's first axis (first) and its
    // third axis (second); a section that misses, or a tooth without the record, leaves its
    // list as it was.
    static void GetCrossChainAtFAPoint(const mVTooth* tooth, std::vector<mVPoint>& first,
                                       std::vector<mVPoint>& second);

    // The arc of the section loop by cut that lies between the two bound planes and is nearest
    // to ref, ends included. out is unchanged when cut misses the tooth; it is the whole loop
    // when the bounds do not cross it or no arc between the cuts lies between the bounds.
    static void GetCrossChain(const mVTooth* tooth, const mVPlane& cut, const mVPlane bounds[2],
                              const mVPoint& ref, std::vector<mVPoint>& out);

    // The facial-axis curve's frame at the FA point, turned so that Y goes along the tooth's
    // Z axis and Z along Direction(2), then pressed onto the tooth surface. The all-zero frame
    // when the tooth has no facial-axis record or the record has no curve.
    static mVFrame GetFrameAtFAPoint(const mVTooth* tooth);
    // A frame at the centroid of the crown faces looking lingually; the FA frame when there
    // are none or they fit no plane.
    static mVFrame GetLingualMidFrame(const mVTooth* tooth);
    // Moves the frame's origin along its Z axis onto the nearest crown face facing that way and
    // levels it with the surface there. False, frame unchanged, when there is no such face or
    // the surface there fits no plane.
    static bool TightenToothFrame(const mVTooth* tooth, mVFrame& frame);
};
