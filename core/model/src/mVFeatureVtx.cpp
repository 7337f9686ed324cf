/*
 * Ties a vertex id to a tooth side when constructed.
 */
#include "core/model/mVFeatureVtx.h"

mVFeatureVtx::mVFeatureVtx(int32_t vtxId, mV::ToothSide side) : m_side(side), m_vtxId(vtxId) {}

mVFeatureVtx::~mVFeatureVtx() = default;
