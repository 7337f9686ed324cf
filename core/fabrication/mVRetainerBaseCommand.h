#pragma once
// Closes an open jaw model into a solid with a flat base: a side wall from the jaw's longest
// open border to a plane a given height beyond the farthest border point (on the side of the
// jaw frame's Z axis), and a planar triangulation of the bottom, welded into the jaw mesh.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVFrame.h"
#include "math/mVPoint.h"

#include <memory>
#include <vector>

class mVJaw;
class mVMesh;
class mVPlane;
class mVSplineSurface;

class MV_CORE_EXPORT mVRetainerBaseCommand : public mVCommand
{
public:
    // The jaw is borrowed and changed in place.
    mVRetainerBaseCommand(mVJaw* jaw, double height);
    mVRetainerBaseCommand(const mVRetainerBaseCommand&) = default;
    mVRetainerBaseCommand& operator=(const mVRetainerBaseCommand&) = default;
    ~mVRetainerBaseCommand() override = default;

    // Builds the wall and the bottom on a copy of the jaw mesh and commits it on success.
    // False, with the jaw mesh unchanged, for a null jaw, an invalid jaw frame, a mesh
    // without an open border, a border of fewer than 3 points, a failed curve fit or loft,
    // or a bottom that cannot be triangulated.
    bool Execute() override;
    // The frame on the base plane (all zero before a plane was computed).
    const mVFrame& GetBaseFrame() const { return m_baseFrame; }

    // Closes the boundary loop of the mesh whose first vertex lies nearest the plane with a
    // planar triangulation welded to the loop. False, with the mesh unchanged, when the mesh
    // has no boundary loop or the triangulation fails.
    static bool FillUpBase(mVMesh* mesh, const mVPlane& plane);

private:
    std::unique_ptr<mVPlane> CalculateBasePlane(const std::vector<mVPoint>& points);
    std::unique_ptr<mVSplineSurface> CreateSideSurface(const mVPlane& plane,
                                                       const std::vector<mVPoint>& points) const;

    mVJaw* m_jaw = nullptr;
    double m_height = 0.0;
    mVFrame m_baseFrame;
};
