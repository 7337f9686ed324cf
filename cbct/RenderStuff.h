#pragma once
// The view settings of the CBCT volume renderer: the view's matrices and viewport, the voxel
// scale and offset of the volume, the ray step and the screen sampling. A voxel index v lies
// in volume space at q = voxelScale x v - volumeOffset and in the model at T x q, T being the
// volume's placement matrix. The view is treated as affine (orthographic): no division by w.

#include "cbct/mVCbctExport.h"
#include "kit/mVScreenPoint.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

struct MV_CBCT_EXPORT RenderStuff
{
    mVMatrix modelView;  // 4x4 once set, empty before
    mVMatrix projection; // 4x4 once set, empty before
    // Identity with the diagonal set to the pixel spacing: voxel indices to millimetres.
    mVMatrix voxelScale;
    int viewport[4] = {0, 0, 0, 0}; // x, y, width, height in window pixels
    mVVector rayDir;                // one sample to the next, in voxels
    int longestAxis = 0;            // 0 x, 1 y, 2 z: the largest component of rayDir
    mVVector volumeOffset;          // half of (dimension - 1) x spacing per axis
    double sampleFactor = 1.0;      // the screen is rendered at 1 / factor of its resolution
    mVScreenPoint imageOrigin;      // screen pixel of the render image's top-left corner
    bool transformFlag = true;      // which of the volume's two matrices places it
    double opacityFactor = 1.0;     // the drawer multiplies the image's alpha by it
    double adjustRatio = 0.0;       // a voxel value counts as value x (1 + ratio)

    void SetViewport(int x, int y, int width, int height);
    void SetViewportSize(int width, int height);
    void SetImageOrigin(int x, int y);
    void SetRayDir(const mVVector& step, int axis);
    // A volume-space point to (screen x, screen y from the top, depth 0..1); volumeTransform
    // is the volume's placement matrix T.
    mVPoint ModelToWindow(const mVPoint& q, const mVMatrix& volumeTransform) const;
    // (screen x, screen y from the top, depth) to a voxel index; the inverse chain. The matrices
    // must be invertible for a meaningful answer.
    mVPoint WindowToVoxel(const mVPoint& screen, const mVMatrix& volumeTransform) const;
};
