/*
 * Caps how many malloc arenas glibc creates; elsewhere does nothing.
 */
#include "app/MemoryArenas.h"

#include <malloc.h>

void MemoryArenas::Bound()
{
#ifdef __GLIBC__
    // Arenas that already exist stay.
    mallopt(M_ARENA_MAX, kMost);
#endif
}
