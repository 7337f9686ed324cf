/*
 * Prepares the view of a CBCT volume, has CbctClRenderer draw it and keeps the finished image; it
 * also cuts out slices and converts between voxel and model coordinates. SetViewStuff and
 * StartRender, both of which need a target, come before Render. Render projects the volume's box,
 * picks a sampling factor, limits the columns of each row, derives the ray step and enlarges a
 * reduced image to its screen size. The steps share m_stuff, and Render shrinks the viewport in
 * it, so SetViewStuff must supply the full size again before the next Render.
 */
#include "cbct/CbctWorker.h"

#include "cbct/CbctClRenderer.h"
#include "kit/mVImage.h"
#include "math/mVBox.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstring>

namespace
{
// A screen box whose longer side reaches this many pixels is rendered at a lower resolution.
constexpr int kFullResolutionSide = 800;

// Box edges as corner pairs of mVBox::Get8Corners.
constexpr int kBoxEdges[12][2] = {{0, 1}, {2, 3}, {4, 5}, {6, 7}, {1, 2}, {5, 7},
                                  {1, 5}, {2, 7}, {0, 3}, {4, 6}, {0, 4}, {3, 6}};

// Truncated towards zero, then clamped; a far-off crossing stays a defined conversion.
int TruncateClamped(double value, int low, int high)
{
    return static_cast<int>(std::min(std::max(value, double(low)), double(high)));
}
} // namespace

// The one instance is created on the first call and destroyed at program exit, where its
// destructor resets it.
CbctWorker* CbctWorker::GetInstance()
{
    static CbctWorker s_worker;
    return &s_worker;
}

CbctWorker::CbctWorker() = default;

CbctWorker::~CbctWorker()
{
    Reset();
}

// Reads through m_target without a check, so callers must make sure that a target is set.
const mVMatrix& CbctWorker::VolumeTransform() const
{
    return m_target->GetTransform(m_stuff.transformFlag);
}

void CbctWorker::SetViewStuff(const mVMatrix& modelView, const mVMatrix& projection,
                              const mVScreenPoint& origin, int width, int height)
{
    assert(m_target);
    m_stuff.modelView = modelView;
    m_stuff.projection = projection;
    m_stuff.SetViewport(origin.X(), origin.Y(), width, height);
    const mVVector& spacing = m_target->GetPixelSpacing();
    m_stuff.voxelScale = mVMatrix(4, 4);
    m_stuff.voxelScale.SetIdentity();
    for (int i = 0; i < 3; ++i)
        m_stuff.voxelScale[i][i] = spacing[i];
    mVBox raw;
    m_target->CalculateRawBox(raw);
    // The box's minimum corner is negated: subtracting this offset from a scaled voxel index moves
    // index 0 onto that corner.
    m_stuff.volumeOffset = mVPoint(0.0, 0.0, 0.0) - raw.GetMinPnt();
}

// On failure no renderer is kept, so a following Render returns at once and leaves the image
// alone.
bool CbctWorker::StartRender()
{
    assert(m_target);
    if (m_renderer)
        m_renderer->Release();
    m_renderer = std::make_unique<CbctClRenderer>();
    if (m_renderer->Start(*m_target))
        return true;
    m_renderer.reset();
    return false;
}

void CbctWorker::Render()
{
    if (!m_target || !m_renderer)
        return;
    if (!FixSampleDistance())
    {
        // Wholly off screen: nothing to show.
        m_image.reset();
        return;
    }
    // From here on the viewport is in reduced pixels, so ComputeRowBounds and ComputeRayDir, which
    // project through it, agree with the smaller image. Both have to run after this call.
    m_stuff.SetViewportSize(static_cast<int>(m_stuff.viewport[2] / m_stuff.sampleFactor),
                            static_cast<int>(m_stuff.viewport[3] / m_stuff.sampleFactor));
    if (!ComputeRowBounds())
        return;
    // Fast mode takes ray steps twice as long, in addition to its sampling factor of at least 2.
    if (!ComputeRayDir(m_renderType == CbctRenderFast ? 2.0 : 1.0))
        return;
    // A failed pass leaves the transparent image ComputeRowBounds made.
    m_renderer->Render(*m_target, m_rowBounds, m_stuff, *m_image);
    if (m_image->Width() < m_screenBox.Width())
        ScaleImage();
}

void CbctWorker::Reset()
{
    m_target = nullptr;
    m_renderType = CbctRenderNone;
    m_image.reset();
    if (m_renderer)
        m_renderer->Release();
    m_renderer.reset();
    m_stuff.opacityFactor = 1.0;
    m_stuff.adjustRatio = 0.0;
}

// Sets the sampling factor and remembers the box at full resolution, which ScaleImage later
// restores. Must run while the viewport still has its full size.
bool CbctWorker::FixSampleDistance()
{
    const double base = m_renderType == CbctRenderFast ? 2.0 : 1.0;
    mVPoint corners[8], min, max;
    ComputeCornerScreenPoint(corners, min, max);
    // Off screen (or not finite): the box has no pixels, and its far-off corners would not
    // fit an int.
    if (!(max[0] >= min[0] && max[1] >= min[1]) || !std::isfinite(min[0]) || !std::isfinite(min[1]))
        return false;
    const int e = static_cast<int>(max[0] - min[0] + 1);
    const int f = static_cast<int>(max[1] - min[1] + 1);
    // The quotient is a whole number: a longer side of 1700 pixels gives 2, while 700 gives 0 and
    // leaves the base in force.
    m_stuff.sampleFactor =
        std::max(base, static_cast<double>(std::max(e, f) / kFullResolutionSide));
    const int left = static_cast<int>(min[0]);
    const int top = static_cast<int>(min[1]);
    m_screenBox.SetRect(left, top, left + e, top + f);
    return true;
}

// Projects the box's corners and returns their range, cut to the viewport; the corners themselves
// stay uncut. False means that the range covers the whole viewport and the corners should not be
// used for outlines. A box beside the view yields max below min: x from 650 to 900 in a view 600
// wide becomes 650 to 599. Callers test for that.
bool CbctWorker::ComputeCornerScreenPoint(mVPoint corners[8], mVPoint& min, mVPoint& max) const
{
    mVBox raw;
    m_target->CalculateRawBox(raw);
    mVPoint box[8];
    raw.Get8Corners(box);
    for (int i = 0; i < 8; ++i)
    {
        corners[i] = m_stuff.ModelToWindow(box[i], VolumeTransform());
        for (int k = 0; k < 3; ++k)
        {
            min[k] = i == 0 ? corners[i][k] : std::min(min[k], corners[i][k]);
            max[k] = i == 0 ? corners[i][k] : std::max(max[k], corners[i][k]);
        }
    }
    const int width = m_stuff.viewport[2];
    const int height = m_stuff.viewport[3];
    // A box through the near or far plane projects unusably: every pixel may see the volume.
    if (min[2] < 0.001 || max[2] > 0.9999)
    {
        min[0] = 0.0;
        min[1] = 0.0;
        max[0] = width - 1.0;
        max[1] = height - 1.0;
        return false;
    }
    min[0] = std::max(min[0], 0.0);
    min[1] = std::max(min[1], 0.0);
    max[0] = std::min(max[0], width - 1.0);
    max[1] = std::min(max[1], height - 1.0);
    return true;
}

// Stores each edge with its smaller y first, which the row test in ComputeRowBounds relies on.
void CbctWorker::CalculateEdgesOfBoxXY(const mVPoint corners[8],
                                       std::vector<LineSegment>& edges) const
{
    edges.clear();
    for (const auto& pair : kBoxEdges)
    {
        const mVPoint& a = corners[pair[0]];
        const mVPoint& b = corners[pair[1]];
        if (a[1] < b[1])
            edges.push_back({a[0], a[1], b[0], b[1]});
        else
            edges.push_back({b[0], b[1], a[0], a[1]});
    }
}

bool CbctWorker::ComputeRowBounds()
{
    mVPoint corners[8], min, max;
    const bool projected = ComputeCornerScreenPoint(corners, min, max);
    if (max[0] < min[0] || max[1] < min[1])
    {
        // Wholly off screen: nothing to show.
        m_image.reset();
        return false;
    }
    // Both end pixels count, hence the one added: a range from 0 to 599 is 600 columns.
    const int width = static_cast<int>(max[0] - min[0] + 1);
    const int rows = static_cast<int>(max[1] - min[1] + 1);
    m_image = std::make_unique<mVImage>(width, rows, 32);
    m_stuff.SetImageOrigin(static_cast<int>(min[0]), static_cast<int>(min[1]));
    m_rowBounds.resize(rows);
    if (!projected)
    {
        FillRowBounds(0, width - 1);
        return true;
    }
    // A first column beyond the last marks an empty row. Rows without a usable span below keep
    // this value.
    FillRowBounds(width, -1);
    // The edges have to be relative to the image's corner, since the loop counts rows from the top
    // of the image rather than of the screen.
    for (mVPoint& corner : corners)
    {
        corner[0] -= m_stuff.imageOrigin.X();
        corner[1] -= m_stuff.imageOrigin.Y();
    }
    std::vector<LineSegment> edges;
    CalculateEdgesOfBoxXY(corners, edges);
    for (int r = 0; r < rows; ++r)
    {
        int lo = width;
        int hi = -1;
        for (const LineSegment& edge : edges)
        {
            // A level edge has no single crossing and would divide by zero. The edges that meet
            // its ends supply the row's limits instead.
            if (edge.y0 == edge.y1 || r < edge.y0 || r > edge.y1)
                continue;
            const double x = (r - edge.y0) / (edge.y1 - edge.y0) * (edge.x1 - edge.x0) + edge.x0;
            // Both bounds lie inside the crossing, pulling each row in by about a pixel.
            lo = std::min(lo, TruncateClamped(x + 1.5, 0, width - 1));
            hi = std::max(hi, TruncateClamped(x - 1, 0, width - 1));
        }
        // Crossings at 10.2 and 50.7 give lo = 11 and hi = 49. A single crossing leaves lo above
        // hi, and the row stays empty.
        if (lo < hi)
            m_rowBounds[r].SetPoint(lo, hi);
    }
    return true;
}

void CbctWorker::FillRowBounds(int first, int last)
{
    std::fill(m_rowBounds.begin(), m_rowBounds.end(), mVScreenPoint(first, last));
}

// Takes the line from depth 0 to depth 1 at one screen point, which stands for all rays because
// the view is affine. The line is scaled until its largest component is step long: (30, -120, 60)
// with step 1 becomes (0.25, -1, 0.5) along axis 1. False if the line has no length.
bool CbctWorker::ComputeRayDir(double step)
{
    const mVPoint a = m_stuff.WindowToVoxel(mVPoint(0.0, 0.0, 0.0), VolumeTransform());
    const mVPoint b = m_stuff.WindowToVoxel(mVPoint(0.0, 0.0, 1.0), VolumeTransform());
    mVVector d = b - a;
    const double ax = std::fabs(d[0]), ay = std::fabs(d[1]), az = std::fabs(d[2]);
    const int axis = ax >= ay && ax >= az ? 0 : ay >= az ? 1 : 2;
    if (std::fabs(d[axis]) == 0.0)
        return false;
    d = d * (step / std::fabs(d[axis]));
    m_stuff.SetRayDir(d, axis);
    return true;
}

// Enlarges by repeating the nearest earlier pixel: from 400 to 800 columns the ratio is 0.5, so
// column 5 takes column 2. The image origin goes back to full-resolution screen pixels together
// with the size.
void CbctWorker::ScaleImage()
{
    const int newWidth = m_screenBox.Width();
    const int newHeight = m_screenBox.Height();
    auto scaled = std::make_unique<mVImage>(newWidth, newHeight, 32);
    const double rowRatio = static_cast<double>(m_image->Height()) / newHeight;
    const double columnRatio = static_cast<double>(m_image->Width()) / newWidth;
    for (int i = 0; i < newHeight; ++i)
    {
        const int row = static_cast<int>(i * rowRatio);
        for (int j = 0; j < newWidth; ++j)
            scaled->SetPixel(i, j, m_image->GetPixel(row, static_cast<int>(j * columnRatio)));
    }
    m_image = std::move(scaled);
    m_stuff.SetImageOrigin(m_screenBox.TopLeft().X(), m_screenBox.TopLeft().Y());
}

// Returns a new buffer of width x height bytes, owned by the caller, with values below the
// threshold set to zero. Rows run along y in a z slice and along z in the other two. Null without
// voxels, for an unknown direction or for an index outside the volume.
std::unique_ptr<unsigned char[]> CbctWorker::GetSliceImage(int index, CbctSliceDirection dir,
                                                           int threshold) const
{
    if (!m_target || !m_target->GetData())
        return nullptr;
    int dimX, dimY, dimZ;
    m_target->GetDimension(dimX, dimY, dimZ);
    const int64_t sizeX = dimX, sizeXY = int64_t{dimX} * dimY;
    int width = 0, height = 0, limit = 0;
    switch (dir)
    {
    case CBCT_SLICE_Z:
        width = dimX, height = dimY, limit = dimZ;
        break;
    case CBCT_SLICE_Y:
        width = dimX, height = dimZ, limit = dimY;
        break;
    case CBCT_SLICE_X:
        width = dimY, height = dimZ, limit = dimX;
        break;
    default:
        return nullptr;
    }
    if (index < 0 || index >= limit)
        return nullptr;
    const uint8_t* voxels = m_target->GetData();
    auto out = std::make_unique<unsigned char[]>(static_cast<size_t>(width) * height);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
        {
            int64_t at = 0;
            if (dir == CBCT_SLICE_Z)
                at = index * sizeXY + r * sizeX + c;
            else if (dir == CBCT_SLICE_Y)
                at = r * sizeXY + (dimY - 1 - index) * sizeX + c;
            else
                at = r * sizeXY + c * sizeX + index;
            const uint8_t v = voxels[at];
            out[static_cast<size_t>(r) * width + c] = v < threshold ? 0 : v;
        }
    return out;
}

// Scales to millimetres, centres, then places. With a spacing of 0.5, an offset of 10 and an
// identity placement, index 30 lands at 5.
mVPoint CbctWorker::MapVoxelToModel(const mVPoint& voxel) const
{
    assert(m_target);
    return VolumeTransform() * ((m_stuff.voxelScale * voxel) - m_stuff.volumeOffset);
}

mVPoint CbctWorker::MapModelToVoxel(const mVPoint& model) const
{
    assert(m_target);
    // The chain goes on with whatever a failed inversion leaves.
    mVMatrix placeInverse = VolumeTransform();
    placeInverse.Inverse();
    mVMatrix scaleInverse = m_stuff.voxelScale;
    scaleInverse.Inverse();
    // Undoes MapVoxelToModel in reverse order: placement, offset, scale. In numbers, 5 with an
    // offset of 10 and a spacing of 0.5 gives index 30 again. The result is not rounded or limited
    // to the volume.
    return scaleInverse * ((placeInverse * model) + m_stuff.volumeOffset);
}
