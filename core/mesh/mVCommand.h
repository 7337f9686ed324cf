#pragma once
// Base of the geometry commands: constructed with their inputs, configured by setters, run
// once with Execute, results read by getters. The protected stitching operations let
// derived commands close a mesh with rows laid across a spline side surface.

#include "core/mVCoreExport.h"

#include <vector>

class mVMesh;
class mVSplineSurface;

class MV_CORE_EXPORT mVCommand
{
public:
    mVCommand() = default;
    mVCommand(const mVCommand&) = default;
    mVCommand& operator=(const mVCommand&) = default;
    virtual ~mVCommand() = default;

    // True when the command produced its result.
    virtual bool Execute() = 0;

protected:
    // Lays rows of new vertices from the chain of mesh vertex ids across surface (v = 0 at the
    // chain, v = 1 at the far edge), about twice the mean chain spacing apart, and stitches
    // consecutive rows with StitchTwoChain; a closed chain's strips close the loop. firstRow
    // and lastRow receive the first and the last row (for a closed chain the copy of the
    // first). A chain of fewer than two vertices, a spacing of zero or fewer than two rows
    // add nothing and leave both rows empty. The new faces are neither oriented nor given
    // normals: callers do both.
    void StitchSurface(mVMesh* mesh, const std::vector<int>& chain, mVSplineSurface* surface,
                       bool closed, std::vector<int>& firstRow, std::vector<int>& lastRow);
    // Joins two rows (each starting on the chain) with a triangle strip, after fanning the
    // chain section between their starts; triangles the mesh refuses are skipped.
    void StitchTwoChain(mVMesh* mesh, const std::vector<int>& rowA, const std::vector<int>& rowB,
                        const std::vector<int>& section) const;
};
