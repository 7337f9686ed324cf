#pragma once
// What the case model and the monitor share when an entity is added to them.

#include "core/mesh/mVEntity.h"
#include "math/mVBox.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace mVEntityHolding
{
// False when the holder has entity already (listed under its id, or owned): adding it twice
// would list it twice and, when owned, delete it twice. Else owned takes the entity unless it
// is a shadow, box grows by it, and true.
inline bool Take(mVEntity* entity, const std::map<int32_t, mVEntity*>& idIndex,
                 std::vector<std::unique_ptr<mVEntity>>& owned, mVBox& box)
{
    const auto indexed = idIndex.find(entity->GetID());
    const bool held = (indexed != idIndex.end() && indexed->second == entity) ||
                      std::any_of(owned.begin(), owned.end(),
                                  [entity](const auto& p) { return p.get() == entity; });
    if (held)
        return false;
    if (!entity->IsShadowEntity())
        owned.emplace_back(entity);
    entity->CalculateBox();
    box.Unite(entity->GetBox());
    return true;
}
} // namespace mVEntityHolding
