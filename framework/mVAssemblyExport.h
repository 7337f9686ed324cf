/*
 * Exports marked declarations in the library's own build, otherwise expands to nothing.
 */
#pragma once

#if defined(MOLVEXASSEMBLY_BUILDING)
/* Keeps symbols linkable even under -fvisibility=hidden. */
#define MV_ASSEMBLY_EXPORT __attribute__((visibility("default")))
#else
#define MV_ASSEMBLY_EXPORT
#endif
