#pragma once
// Closes a tooth's open border with a root-like shape: a side surface lofted from the border
// to a shrunken outline in a base plane beyond the border along the tooth's third axis, and
// a flat end. The root is either added to the tooth as root faces (style 2) or built as a
// separate preview mesh owned by the command.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

class mVMesh;
class mVPlane;
class mVSplineSurface;
class mVTooth;

class MV_CORE_EXPORT mVVirtualRootCommand : public mVCommand
{
public:
    // The tooth is borrowed.
    mVVirtualRootCommand(mVTooth* tooth, bool separateMesh);
    // A copy gets its own copy of the preview mesh.
    mVVirtualRootCommand(const mVVirtualRootCommand& other);
    mVVirtualRootCommand& operator=(const mVVirtualRootCommand& other);
    ~mVVirtualRootCommand() override;

    // False, with no mesh changed, for a null tooth, a tooth without a boundary loop, a
    // border whose mean edge length is 1e-7 or less, or when an outline spline or the loft
    // cannot be built.
    bool Execute() override;
    // The preview mesh of the last successful Execute with the flag set, or null; owned by
    // the command.
    mVMesh* GetPreviewMesh() const { return m_preview.get(); }

    // Closes the boundary loop with a flat fan of rings around the loop's mean. False, with
    // the mesh unchanged, for fewer than three vertices or a mean edge length of 1e-7 or less.
    static bool SealPlanarHole(mVMesh* mesh, const std::vector<int32_t>& loop);

private:
    std::unique_ptr<mVPlane> CalculateBasePlane(const std::vector<mVPoint>& points) const;
    std::unique_ptr<mVSplineSurface> CreateSideSurface(const mVPlane& base,
                                                       const std::vector<mVPoint>& points) const;
    static void FillUpBase(mVMesh* mesh, const mVPlane& base);

    mVTooth* m_tooth = nullptr;
    bool m_separateMesh = false;
    std::unique_ptr<mVMesh> m_preview;
    double m_rootDepth = 2.0;
    double m_baseShrink = 0.5;
};
