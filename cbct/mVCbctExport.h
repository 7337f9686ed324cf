/*
 * Gives marked symbols default visibility while CONESPAN_BUILDING is defined, nothing otherwise.
 */
#pragma once

#if defined(CONESPAN_BUILDING)
#define MV_CBCT_EXPORT __attribute__((visibility("default")))
#else
#define MV_CBCT_EXPORT
#endif
