#pragma once
// The crown part of a tooth mesh, cut out on demand, with the map between its vertex ids and
// those of the tooth mesh it was cut from. Never stored in files.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"
#include "kit/mVTwoWayMap.h"

#include <cstdint>
#include <map>
#include <vector>

class MV_CORE_EXPORT mVToothCrown : public mVMesh
{
public:
    // An empty mesh cut from source (borrowed, may be null); crownToTooth maps each crown
    // vertex id to the tooth vertex id it was copied from. The caller fills the geometry.
    mVToothCrown(const mVMesh* source, const std::map<int32_t, int32_t>& crownToTooth);

    const mVMesh* GetSourceMesh() const { return m_source; }
    // The partner id; mVTwoWayMap::Absent (the largest int32) when there is none.
    int32_t GetCrownVtxId(int32_t toothVtxId) const;
    int32_t GetToothVtxId(int32_t crownVtxId) const;
    // One GetCrownVtxId per entry, in order.
    std::vector<int32_t> GetCrownVtxIds(const std::vector<int32_t>& toothVtxIds) const;

private:
    const mVMesh* m_source;
    mVTwoWayMap m_ids;
};
