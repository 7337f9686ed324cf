#pragma once
// Extracts the outer bone surface of the axial slab that the volume's trim information keeps:
// per slice, everything the outside cannot reach through non-bone pixels counts as bone;
// the volume is sampled on a grid of every second voxel (each sample the mean of its
// 3x3x3 neighbourhood) and meshed by marching cubes. Positions are millimetres centred as the
// renderer centres the volume, then placed by the caller's transform.

#include "cbct/mVCbctExport.h"
#include "core/mesh/mVCommand.h"
#include "kit/mVScreenPoint.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <vector>

class mVCbct;

class MV_CBCT_EXPORT JawBoneCommand : public mVCommand
{
public:
    // volume borrowed; transform a 4x4 matrix applied to every result point.
    JawBoneCommand(mVCbct* volume, int isoValue, const mVMatrix& transform);

    // False (result unchanged) without a volume or voxels, with a trim direction other than
    // z, or when the slab clamped to the volume's slices is empty. True otherwise, also when
    // no cell holds a surface.
    bool Execute() override;
    // Triangle corners, three consecutive points per triangle.
    const std::vector<mVPoint>& GetResult() const { return m_result; }

private:
    void UpdateMask();
    // The inside map of slice s (1 bone or enclosed, 0 reached from the border), Y rows of X.
    bool GetBoundary(int slice, std::vector<uint8_t>& map) const;
    void GetStartPos(const std::vector<uint8_t>& bone, std::vector<mVScreenPoint>& out) const;
    void GetNeighbor(const std::vector<uint8_t>& bone, const mVScreenPoint& p,
                     std::vector<mVScreenPoint>& out) const;
    int GetVertexScalar(int64_t voxel, int64_t sliceSize) const;
    int GetCubeVertexScalar(int64_t voxel, int x, int y) const;
    void CalculateScalar(int x, int y, std::vector<int>& grid) const;
    int GetCube8VertexScalarsWithMask(const std::vector<int>& grid, int64_t cell,
                                      const int64_t strides[3], int values[8]) const;

    mVCbct* m_volume;
    int m_begin = 0;
    int m_end = 0;
    int m_iso;
    mVMatrix m_transform;
    std::vector<std::vector<bool>> m_masks;
    int m_gridStep = 2;
    std::vector<mVPoint> m_result;
};
