/*
 * Exports the marked classes' symbols only when MOLVEXMATH_BUILDING is defined.
 */
#pragma once

#if defined(MOLVEXMATH_BUILDING)
/* Takes precedence over -fvisibility=hidden. */
#define MV_MATH_EXPORT __attribute__((visibility("default")))
#else
#define MV_MATH_EXPORT
#endif
