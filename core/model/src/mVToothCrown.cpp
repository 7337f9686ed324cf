/*
 * Translates vertex ids between a crown mesh and its tooth. The map has crown ids as keys and
 * tooth ids as values, so the way from tooth to crown is a lookup by value.
 */
#include "core/model/mVToothCrown.h"

mVToothCrown::mVToothCrown(const mVMesh* source, const std::map<int32_t, int32_t>& crownToTooth)
    : m_source(source)
{
    m_ids.Add(crownToTooth);
}

int32_t mVToothCrown::GetCrownVtxId(int32_t toothVtxId) const
{
    return m_ids.GetKey(toothVtxId);
}

int32_t mVToothCrown::GetToothVtxId(int32_t crownVtxId) const
{
    return m_ids.GetValue(crownVtxId);
}

// The result has the length and order of the input.
std::vector<int32_t> mVToothCrown::GetCrownVtxIds(const std::vector<int32_t>& toothVtxIds) const
{
    std::vector<int32_t> crownIds;
    crownIds.reserve(toothVtxIds.size());
    for (const int32_t id : toothVtxIds)
        crownIds.push_back(GetCrownVtxId(id));
    return crownIds;
}
