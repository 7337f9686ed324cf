/*
 * Adds nothing to mVEntity but its own object type, which tells such an entity from the others;
 * copying is the default.
 */
#pragma once
// An entity without geometry of its own.

#include "core/mVCoreExport.h"
#include "core/mesh/mVEntity.h"

class MV_CORE_EXPORT mVVirtualEntity : public mVEntity
{
public:
    mVVirtualEntity() = default;
    mVVirtualEntity(const mVVirtualEntity&) = default;
    mVVirtualEntity& operator=(const mVVirtualEntity&) = default;
    ~mVVirtualEntity() override;

    ObjectType GetObjectType() const override { return VIRTUAL_ENTITY_TYPE; }
};
