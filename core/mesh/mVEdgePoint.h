#pragma once
// One point of a plane section of a mesh.

#include "core/mesh/mVObject.h"
#include "math/mVPoint.h"

struct mVEdgePoint
{
    // The crossed mVEdge or the mVVertex lying in the plane (tell them apart by
    // GetObjectType); points into the mesh's arrays, valid until the mesh changes.
    const mVObject* element = nullptr;
    mVPoint point;
};
