#pragma once
// The frame computations of an arch-shaped dental scan (a jaw, a stage mesh, a jaw
// discrepancy): principal axes oriented by the arch's front and the scan's cut edge.

#include "core/mVCoreExport.h"
#include "math/mVFrame.h"

class mVMesh;

class MV_CORE_EXPORT mVJawFrameHelper
{
public:
    // Origin at the vertex centroid; first axis towards the front of the arch (the side the
    // mid-section meets), second across it, third towards the largest boundary loop (the cut
    // edge; that step is skipped for a closed mesh). False, frame unchanged, for fewer than
    // three vertices.
    static bool CalculateFrame(const mVMesh& mesh, mVFrame& frame);
    // The same axes, placed at the foremost point of the mid-section along the first axis
    // and its lowest level along the third; all zero for fewer than three vertices.
    static mVFrame CalculateIncisorFrame(const mVMesh& mesh);
};
