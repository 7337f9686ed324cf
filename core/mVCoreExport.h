/*
 * Exports marked symbols while MOLVEXCORE_BUILDING is defined; otherwise the macro is empty.
 */
#pragma once

#if defined(MOLVEXCORE_BUILDING)
#define MV_CORE_EXPORT __attribute__((visibility("default")))
#else
#define MV_CORE_EXPORT
#endif
