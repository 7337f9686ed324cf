/*
 * Marks declarations for export while MOLVEXKIT_BUILDING is defined, otherwise expands to nothing.
 */
#pragma once

#if defined(MOLVEXKIT_BUILDING)
/* Keeps the symbol exported even under -fvisibility=hidden. */
#define MV_KIT_EXPORT __attribute__((visibility("default")))
#else
#define MV_KIT_EXPORT
#endif
