#pragma once
// Closes one hole of a mesh: clips ears off the hole's boundary loop, always at the vertex
// where the surrounding surface already turns most, then orients the new faces like their
// neighbours. The same command may patch several holes of one mesh in turn.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"

#include <functional>
#include <map>
#include <vector>

class mVMesh;

class MV_CORE_EXPORT mVPatchHoleCommand : public mVCommand
{
public:
    // Borrows the mesh, which must outlive Execute.
    explicit mVPatchHoleCommand(mVMesh* mesh) : m_mesh(mesh) {}

    // The boundary loop to fill, as vertex ids in loop order (first vertex not repeated).
    void SetPatchHole(const std::vector<int>& loop) { m_hole = loop; }
    // Appends the faces (n - 2 for a loop of n vertices), their normals and orientation, and
    // consumes the loop. False when the loop is not filled completely: fewer than three
    // vertices, an id that is not a vertex of the mesh, no mesh, or no ear could be clipped
    // (the faces added until then stay, with normals and orientation).
    bool Execute() override;

private:
    using AngleSums = std::multimap<double, int, std::greater<double>>;
    // For every loop position, the sum of the angles at its vertex in the faces around it;
    // positions with equal sums follow in increasing position.
    void GetSumAnglePerVertex(const std::vector<int>& loop, AngleSums& sums) const;

    mVMesh* m_mesh;
    std::vector<int> m_hole;
};
