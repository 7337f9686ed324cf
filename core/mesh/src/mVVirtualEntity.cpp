/*
 * Defines the destructor out of line, with the default member and base clean-up.
 */
#include "core/mesh/mVVirtualEntity.h"

mVVirtualEntity::~mVVirtualEntity() = default;
