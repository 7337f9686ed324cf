/*
 * Gives marked classes default symbol visibility while MOLVEXRENDER_BUILDING is defined.
 */
#pragma once

#if defined(MOLVEXRENDER_BUILDING)
/* Overrides -fvisibility=hidden, so other modules can link. */
#define MV_RENDER_EXPORT __attribute__((visibility("default")))
#else
#define MV_RENDER_EXPORT
#endif
