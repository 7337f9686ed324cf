#pragma once
// The dark grey (64, 64, 64) a note's value is drawn in, a little blended at the glyphs' edges:
// the view's backgrounds, the teeth, the gums and the notes' own colours are none of it.
#include <algorithm>

namespace test_common
{
inline bool GlyphGrey(int red, int green, int blue)
{
    const int low = std::min({red, green, blue});
    const int high = std::max({red, green, blue});
    return high - low < 16 && low >= 40 && high <= 110;
}
} // namespace test_common
