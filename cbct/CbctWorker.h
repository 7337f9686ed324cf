#pragma once
// The process-wide CBCT render service: turns the target volume into a screen-space colour
// image for a 3D view by ray casting on the OpenCL device, cuts slice images and maps points
// between the model and voxel indices. Used from one thread (the GUI's); only its lazy
// creation is thread-safe.

#include "cbct/RenderStuff.h"
#include "cbct/mVCbctExport.h"
#include "core/model/mVCbct.h"
#include "kit/mVRect.h"
#include "kit/mVScreenPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

class CbctClRenderer;
class mVImage;

// What the renderer's CBCT drawer is asked to do at its next draw. Stored as int32.
enum CbctRenderType : int32_t
{
    CbctRenderNone = 0,  // nothing new: the drawer shows its image shape unchanged
    CbctRenderFast = 1,  // half the screen resolution, ray step 2 voxels
    CbctRenderFull = 2,  // full resolution, ray step 1 voxel
    CbctRenderReuse = 3, // show the last image again without rendering
};

class MV_CBCT_EXPORT CbctWorker
{
public:
    // The single instance, created on first use; its destructor runs Reset.
    static CbctWorker* GetInstance();
    CbctWorker(const CbctWorker&) = delete;
    CbctWorker& operator=(const CbctWorker&) = delete;

    // Borrowed; the volume must outlive its use here (until Reset or another SetTarget).
    void SetTarget(mVCbct* target) { m_target = target; }
    mVCbct* GetTarget() const { return m_target; }
    void SetRenderType(CbctRenderType type) { m_renderType = type; }
    CbctRenderType GetRenderType() const { return m_renderType; }

    // Stores the view (row-major 4x4 matrices; origin, width and height of the viewport in
    // window pixels), the voxel scale and the volume offset. Needs a target.
    void SetViewStuff(const mVMatrix& modelView, const mVMatrix& projection,
                      const mVScreenPoint& origin, int width, int height);
    // Creates the ray caster, releasing any earlier one, and uploads the target's voxels;
    // false (no device, no voxels, an OpenCL failure) leaves no renderer. Needs a target.
    bool StartRender();
    // Renders the target for the stored view into the image. Without a target or a started
    // renderer nothing changes. A volume wholly off screen deletes the image; a failed GPU
    // pass leaves a transparent image of the expected size.
    void Render();
    // Target null, type none, image and renderer released, opacity 1, adjust ratio 0.
    void Reset();

    // The current image, owned by the worker; null before the first render.
    mVImage* GetImage() { return m_image.get(); }
    const mVScreenPoint& GetImageOrigin() const { return m_stuff.imageOrigin; }
    RenderStuff& GetRenderStuff() { return m_stuff; }
    const RenderStuff& GetRenderStuff() const { return m_stuff; }

    // One slice of the target's voxels, row after row: direction z (X x Y), y (X x Z, the y
    // index counted from the far side) or x (Y x Z); values below threshold become 0. Null
    // without voxels, for an index outside its axis or another direction.
    std::unique_ptr<unsigned char[]> GetSliceImage(int index, CbctSliceDirection dir,
                                                   int threshold) const;
    // Model point to voxel index and back; need a target and a preceding SetViewStuff.
    mVPoint MapModelToVoxel(const mVPoint& model) const;
    mVPoint MapVoxelToModel(const mVPoint& voxel) const;

private:
    // The projection of one edge of the volume box, y0 <= y1.
    struct LineSegment
    {
        double x0, y0, x1, y1;
    };

    CbctWorker();
    ~CbctWorker();

    const mVMatrix& VolumeTransform() const;
    // Sample factor and screen box; false when the box lies wholly outside the viewport.
    bool FixSampleDistance();
    // False when the box crosses the near or far plane: min and max then span the viewport.
    bool ComputeCornerScreenPoint(mVPoint corners[8], mVPoint& min, mVPoint& max) const;
    void CalculateEdgesOfBoxXY(const mVPoint corners[8], std::vector<LineSegment>& edges) const;
    // False when the box lies wholly outside the viewport (the image is deleted).
    bool ComputeRowBounds();
    void FillRowBounds(int first, int last);
    bool ComputeRayDir(double step);
    void ScaleImage();

    mVCbct* m_target = nullptr;
    std::unique_ptr<CbctClRenderer> m_renderer;
    CbctRenderType m_renderType = CbctRenderNone;
    RenderStuff m_stuff;
    std::vector<mVScreenPoint> m_rowBounds; // first and last column per image row
    std::unique_ptr<mVImage> m_image;
    mVRect m_screenBox; // full-resolution window pixels, right and bottom exclusive
};
