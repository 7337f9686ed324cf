#pragma once
// The virtual gum's per-tooth gum-line record: the gum line at the shown step, its centroid
// and axis, four feature points on it and the four quarters they cut it into. Lengths are
// millimetres; projected means onto the bottom plane passed in.

#include "core/mVCoreExport.h"
#include "math/mVPlane.h"
#include "math/mVPoint.h"

#include <vector>

class mVMatrix;
class mVTooth;

// The quarter of a gum line: 0 and 1 lie on side 1 of the arch, 2 and 3 on side 2.
enum TEETH_SIDE : int
{
    TEETH_SIDE_NEXT_1 = 0,
    TEETH_SIDE_PREV_1 = 1,
    TEETH_SIDE_PREV_2 = 2,
    TEETH_SIDE_NEXT_2 = 3,
};

// One quarter of a gum line, from its contact end to its side end.
struct MV_CORE_EXPORT BorderPiece
{
    std::vector<mVPoint> points;
    // Indices into points bounding the stretch that borders the papilla; -1 until set.
    int spanStart = -1;
    int spanEnd = -1;
    // Result-mesh ids of the papilla border towards this quarter's flank.
    std::vector<int> meshIds;
    mVPoint concavePoint;
    // Papilla apex shared with the paired quarter of a joined neighbour; -1 otherwise.
    int sharedVertexId = -1;
};

// Relations to a neighbour and positions in the arch.
enum : int
{
    RELATION_NONE = 1,
    RELATION_JOINED = 2,
    RELATION_NEAR = 3,
    RELATION_WIDE = 4,
    POSITION_FIRST = 0,
    POSITION_MIDDLE = 1,
    POSITION_LAST = 2,
};

// Feature numbers of GetFeatureDirection and GetFeatureDistance.
enum : int
{
    FEATURE_PREV_CONTACT = 0,
    FEATURE_NEXT_CONTACT = 1,
    FEATURE_SIDE_2 = 2,
    FEATURE_SIDE_1 = 3,
};

// Borrows its tooth. The ring runs counter-clockwise about the axis; every index field below
// indexes the ring (joint indices 4 to 7 the border points) and is -1 until set.
struct MV_CORE_EXPORT ToothHole
{
    // The tooth's border vertices, moved by matrix when it is not null.
    ToothHole(const mVTooth* tooth, const mVMatrix* matrix);

    // Contact points from the joint ranges; false when either cannot be found.
    bool FindContactMidpoints();
    // The ring index about halfway (projected length) from `from` forward to `to`; -1 when
    // there is nothing to halve.
    int FindHalfwayIndex(int from, int to, const mVPlane& bottom) const;
    // Feature points and the four quarters; false when a quarter has fewer than two points.
    bool SplitBorder(const mVPlane& bottom);
    // The papilla stretch of every quarter; true.
    bool FindQuarterSpans();
    // Replaces the axis by the gum axis; false when no plane fits the ring or the axis line
    // misses the bottom plane.
    bool CalcGumAxis(const mVVector& jawAxis, const mVPlane& bottom);
    // Unit projected direction from the centroid towards feature k (origin for other k).
    mVVector GetFeatureDirection(const mVPlane& bottom, int feature) const;
    double GetFeatureDistance(const mVPlane& bottom, int feature) const;

    // Ring point of feature k; the origin for another number or an unset index.
    mVPoint FeaturePoint(int feature) const;

    const mVTooth* tooth;
    std::vector<mVPoint> border;
    std::vector<mVPoint> ring;
    mVPoint centroid;
    mVVector axis;
    int nextContact = -1;
    int side1 = -1;
    int prevContact = -1;
    int side2 = -1;
    BorderPiece quarters[4];
    int joint[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int prevRelation = RELATION_NONE;
    int nextRelation = RELATION_NONE;
    int position = POSITION_MIDDLE;
};
