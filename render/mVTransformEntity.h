#pragma once
// One placement of an entity in a view: the main instance (drawn and picked) or the
// translucent second instance (flag true, never picked).

#include "math/mVMatrix.h"
#include "render/mVRenderExport.h"

class mVEntity;

class MV_RENDER_EXPORT mVTransformEntity
{
public:
    mVTransformEntity(mVEntity* entity, const mVMatrix& matrix, bool second)
        : m_entity(entity), m_matrix(matrix), m_bSecond(second)
    {
    }
    mVEntity* GetEntity() const { return m_entity; }
    const mVMatrix& GetMatrix() const { return m_matrix; }
    void SetMatrix(const mVMatrix& m) { m_matrix = m; }
    bool IsSecond() const { return m_bSecond; }
    // Main instance before the second one.
    bool operator<(const mVTransformEntity& other) const { return !m_bSecond && other.m_bSecond; }

private:
    mVEntity* m_entity;
    mVMatrix m_matrix;
    bool m_bSecond;
};
