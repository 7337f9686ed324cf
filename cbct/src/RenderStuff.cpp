/*
 * Keeps the view state for drawing a volume and converts points between model space, window pixels
 * and voxels. Both conversions read the viewport, projection and modelView, so these must be
 * current before a call. Window y is measured down from the top, so each conversion flips it by
 * the viewport height.
 */
#include "cbct/RenderStuff.h"

void RenderStuff::SetViewport(int x, int y, int width, int height)
{
    viewport[0] = x;
    viewport[1] = y;
    viewport[2] = width;
    viewport[3] = height;
}

void RenderStuff::SetViewportSize(int width, int height)
{
    viewport[2] = width;
    viewport[3] = height;
}

void RenderStuff::SetImageOrigin(int x, int y)
{
    imageOrigin.SetPoint(x, y);
}

void RenderStuff::SetRayDir(const mVVector& step, int axis)
{
    rayDir = step;
    longestAxis = axis;
}

mVPoint RenderStuff::ModelToWindow(const mVPoint& q, const mVMatrix& volumeTransform) const
{
    const mVPoint n = (projection * modelView) * (volumeTransform * q);
    const double w = viewport[2];
    const double h = viewport[3];
    const double windowX = w * (n[0] + 1.0) * 0.5 + viewport[0];
    const double windowY = (n[1] + 1.0) * h * 0.5 + viewport[1];
    const double depth = (n[2] + 1.0) * 0.5;
    // With an 800 by 600 viewport at 0, 0, a normalised y of 0.5 gives windowY 450 and is returned
    // as 150.
    return mVPoint(windowX, h - windowY, depth);
}

mVPoint RenderStuff::WindowToVoxel(const mVPoint& screen, const mVMatrix& volumeTransform) const
{
    const double w = viewport[2];
    const double h = viewport[3];
    const double windowY = h - screen[1];
    const mVPoint n((screen[0] - viewport[0]) / w * 2.0 - 1.0,
                    (windowY - viewport[1]) / h * 2.0 - 1.0, screen[2] * 2.0 - 1.0);
    // The chain goes on with whatever a failed inversion leaves, as the kernel does.
    mVMatrix viewInverse = projection * modelView;
    viewInverse.Inverse();
    mVMatrix placeInverse = volumeTransform;
    placeInverse.Inverse();
    mVMatrix scaleInverse = voxelScale;
    scaleInverse.Inverse();
    // Undoes the steps of ModelToWindow in reverse: view first, then volume placement. Offset and
    // scale then lead to voxels.
    const mVPoint q = placeInverse * (viewInverse * n);
    return scaleInverse * (q + volumeOffset);
}
