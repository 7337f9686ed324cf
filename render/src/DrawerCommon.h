#pragma once
// What the mesh drawers share: instances from a view's placements, one instance drawn from
// the vertex buffers by display mode, selection drawing, and the placements picking tests.

#include "math/mVMatrix.h"

#include <functional>
#include <vector>

class mVEntity;
class mVMesh;
class mVVBOHandle;
class mVVBOHandleMgr;
class mVView;

class mVMaterial;

namespace DrawerCommon
{
// One drawing of an entity: under matrix (none when empty) as main or second instance.
struct Instance
{
    mVMatrix matrix;
    bool second = false;
};

// The view's placements of entity in entry order; with none, one instance under fallback
// (may be empty) with the given flag.
std::vector<Instance> Instances(mVView* view, mVEntity* entity, const mVMatrix& fallback,
                                bool fallbackSecond);

// Buffers of mesh in the view's renderer cache (or in mgr), rebuilt when flagged; null when
// the mesh has none.
mVVBOHandle* PrepareBuffers(mVView* view, mVMesh* mesh, mVVBOHandleMgr* mgr = nullptr);

// Which display modes a kind honours.
enum class Modes
{
    None,     // triangles always
    All,      // 0 to 3
    NoPoints, // 0 to 2; mode 3 draws nothing
};

// How an instance blends.
enum class Blend
{
    Opaque,
    // Colour material and alpha blending on.
    Translucent,
    // As Translucent, depth test LESS and no depth writes.
    TranslucentNoDepthWrite,
};

// Draws one instance: saves attribs, stencil ALWAYS ref, arrays on, multiplies matrix, runs
// look (material, colours, extra arrays), draws by mode, restores everything.
void DrawInstance(const mVVBOHandle& handle, const mVMatrix& matrix, unsigned int attribs,
                  int stencil, Modes modes, Blend blend, const std::function<void()>& look);

// The limited colour with that alpha, colour material on.
void LimitedColor(int alpha);

// What is drawn next moves back along the line of sight by distance model units; the view is
// orthographic, so nothing moves on the screen.
void PushBackInDepth(double distance);

// The triangles of mesh in immediate mode, named by id, once per matrix (an empty matrix
// draws untransformed).
void DrawSelectMesh(const mVMesh& mesh, int id, const std::vector<mVMatrix>& matrices);

// Stage meshes and jaw discrepancies: stencil 7, every display mode, the selection gold or
// material when opaque, the limited colour at alpha 100 for a translucent second instance.
// secondWhenUnplaced: a mesh without a placement in the view is drawn as a second instance.
void DrawPlacedMesh(mVView* view, mVMesh* mesh, bool secondWhenUnplaced,
                    const mVMaterial& material);

// The placements an entity is drawn with as a pickable main instance in the view (an empty
// matrix means untransformed); empty when it has none.
std::vector<mVMatrix> PickMatrices(mVView* view, mVEntity* entity);
} // namespace DrawerCommon
