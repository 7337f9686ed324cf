/*
 * Checks mVImage, which takes pixels in from OpenGL or Qt byte layouts, gives them out in either,
 * and adjusts them in place. OpenGL bytes start at the bottom row with red first, Qt bytes at the
 * top row with blue first, and GetPixel counts rows from the top. The layout cases feed in
 * counting bytes, so a wrong row or channel shows as a wrong number. The adjustment cases compare
 * single pixels with tables of expected values.
 */
#include "kit/mVImage.h"

#include "common/ParamNames.h"

#include <gtest/gtest.h>
#include <vector>

namespace
{
// width x height x b bytes counting up from 1, so every byte is distinct enough to show
// a flip or a swap.
std::vector<unsigned char> Ramp(int width, int height, int b)
{
    // The cast comes first so that the whole product is computed as std::size_t.
    std::vector<unsigned char> bytes(static_cast<std::size_t>(width) * height * b);
    // The largest ramp used here is 4 x 3 x 4 = 48 bytes, so no value wraps past 255 and repeats.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<unsigned char>(i + 1);
    return bytes;
}

// p must hold at least n bytes. It must not come from a null image, for which ToOpenGLBits returns
// null.
std::vector<unsigned char> Copy(const std::unique_ptr<unsigned char[]>& p, std::size_t n)
{
    return {p.get(), p.get() + n};
}
} // namespace

TEST(mVImage, NewImagesAreZeroAndSized)
{
    const mVImage image(3, 2, 32);
    EXPECT_EQ(image.Width(), 3);
    EXPECT_EQ(image.Height(), 2);
    EXPECT_EQ(image.GetBPP(), 32);
    // 3 pixels of 4 bytes make a row of 12 bytes.
    EXPECT_EQ(image.GetPitch(), 12);
    // The row comes first and the column second, so this is the last pixel of the bottom row.
    EXPECT_EQ(image.GetPixel(1, 2).a, 0);
    EXPECT_FALSE(image.IsNull());
}

TEST(mVImage, IsNullForAnyZeroDimension)
{
    EXPECT_TRUE(mVImage().IsNull());
    EXPECT_TRUE(mVImage(0, 4, 32).IsNull());
    EXPECT_TRUE(mVImage(4, 0, 32).IsNull());
    EXPECT_TRUE(mVImage(4, 4, 0).IsNull());
    // A negative size counts as null too, rather than reaching an allocation.
    EXPECT_TRUE(mVImage(-4, 4, 32).IsNull());
    EXPECT_EQ(mVImage().ToOpenGLBits(), nullptr);
}

// The parameter is the number of bits per pixel.
class mVImageLayouts : public ::testing::TestWithParam<int>
{
};

TEST_P(mVImageLayouts, BothLayoutsRoundTrip)
{
    const int bits = GetParam();
    const int b = bits / 8;
    const auto input = Ramp(4, 3, b);
    mVImage image;
    image.CreateFromOpenGLFormat(4, 3, bits, input.data());
    EXPECT_EQ(Copy(image.ToOpenGLBits(), input.size()), input);
    // The same object is filled again, so the second load must replace the first picture and its
    // layout.
    image.CreateFromQImageFormat(4, 3, bits, input.data());
    EXPECT_EQ(Copy(image.ToQImageBits(), input.size()), input);
}

TEST_P(mVImageLayouts, OpenGLToQtFlipsRowsAndSwapsRedAndBlue)
{
    const int bits = GetParam();
    const int b = bits / 8;
    const int w = 4;
    const int h = 3;
    const auto gl = Ramp(w, h, b);
    mVImage image;
    image.CreateFromOpenGLFormat(w, h, bits, gl.data());
    const auto qt = Copy(image.ToQImageBits(), gl.size());
    for (int row = 0; row < h; ++row)
        for (int col = 0; col < w; ++col)
        {
            // With 24 bits, Qt row 0 and column 0 map to OpenGL byte (2 x 4 + 0) x 3 = 24, the
            // start of the last row.
            const unsigned char* g = &gl[((h - 1 - row) * w + col) * b];
            const unsigned char* q = &qt[(row * w + col) * b];
            EXPECT_EQ(q[0], g[2]);
            EXPECT_EQ(q[1], g[1]);
            EXPECT_EQ(q[2], g[0]);
            if (b == 4)
            {
                EXPECT_EQ(q[3], g[3]);
            }
        }
    // Top row of the picture is the last OpenGL row.
    EXPECT_EQ(image.GetPixel(0, 0).r, gl[(h - 1) * w * b]);
}

INSTANTIATE_TEST_SUITE_P(Bits, mVImageLayouts, ::testing::Values(24, 32), test_common::ByNumber());

TEST(mVImage, TwentyFourBitImagesHaveZeroAlpha)
{
    const unsigned char bgr[] = {10, 20, 30, 40, 50, 60};
    mVImage image;
    image.CreateFromQImageFormat(2, 1, 24, bgr);
    // The second pixel is 40, 50, 60 in blue, green, red order.
    const mVPixel p = image.GetPixel(0, 1);
    EXPECT_EQ(p.r, 60);
    EXPECT_EQ(p.g, 50);
    EXPECT_EQ(p.b, 40);
    EXPECT_EQ(p.a, 0);
}

TEST(mVImage, NullBytesGiveTheEmptyImage)
{
    mVImage image(2, 2, 32);
    image.CreateFromOpenGLFormat(2, 2, 32, nullptr);
    // The earlier 2 x 2 picture is dropped, not kept, when the new bytes are missing.
    EXPECT_TRUE(image.IsNull());
}

TEST(mVImage, CopiesAreDeep)
{
    mVImage a(2, 2, 32);
    a.SetPixel(1, 1, {1, 2, 3, 4});
    mVImage b = a;
    a.SetPixel(1, 1, {9, 9, 9, 9});
    EXPECT_EQ(b.GetPixel(1, 1).g, 2);
    // Self-assignment must keep the pixels; an assignment that freed its own buffer before copying
    // would lose them.
    b = b;
    EXPECT_EQ(b.GetPixel(1, 1).a, 4);
    a.Clear();
    EXPECT_TRUE(a.IsNull());
    EXPECT_EQ(a.GetBPP(), 0);
}

TEST(mVImage, BrightnessAndContrastTable)
{
    // Values from the slope formula (tan of (contrast / 255 x 44 + 45) degrees, pi taken as
    // 3.14159265359), truncated and clamped, computed once with Python's math module.
    const unsigned char values[] = {0, 1, 64, 127, 128, 200, 255};
    // For 0, 255 the slope is tan 89 degrees, about 57.29, so 127 becomes 127.5 - 0.5 x 57.29 =
    // 98.9, cut to 98. For 50, 0 the rounded pi puts the slope a hair above 1, so 0 ends just
    // under 50 and is cut to 49. The 0, 0 row must return its input exactly.
    const struct
    {
        int brightness;
        int contrast;
        unsigned char expected[7];
    } cases[] = {
        {0, 255, {0, 0, 0, 98, 156, 255, 255}},
        {0, -255, {125, 125, 126, 127, 127, 128, 129}},
        {50, 0, {49, 50, 113, 177, 178, 250, 255}},
        {-100, 100, {0, 0, 0, 0, 0, 120, 224}},
        {300, -40, {255, 255, 255, 255, 255, 255, 255}},
        {0, 1, {0, 0, 63, 126, 128, 200, 255}},
        {0, 0, {0, 1, 64, 127, 128, 200, 255}},
    };
    for (const auto& c : cases)
    {
        mVImage image(7, 1, 32);
        // Alpha gets the same ramp, so an adjustment that touched it would show.
        for (int i = 0; i < 7; ++i)
            image.SetPixel(0, i, {values[i], values[i], values[i], values[i]});
        image.AdjustBrightnessAndContrast(c.brightness, c.contrast);
        for (int i = 0; i < 7; ++i)
        {
            const mVPixel p = image.GetPixel(0, i);
            EXPECT_EQ(p.r, c.expected[i]) << c.brightness << "," << c.contrast << " at " << i;
            EXPECT_EQ(p.b, c.expected[i]);
            EXPECT_EQ(p.a, values[i]) << "alpha stays";
        }
    }
}

TEST(mVImage, OpacityScalesAlphaOnly)
{
    // 255 x 0.5 = 127.5 is cut to 127. Factors above 1 and below 0 end at 255 and 0 instead of
    // wrapping round.
    const struct
    {
        double factor;
        unsigned char expected;
    } cases[] = {{0.5, 127}, {0.0, 0}, {1.0, 255}, {2.0, 255}, {-1.0, 0}};
    for (const auto& c : cases)
    {
        mVImage image(1, 1, 32);
        image.SetPixel(0, 0, {10, 20, 30, 255});
        image.AdjustOpacity(c.factor);
        EXPECT_EQ(image.GetPixel(0, 0).a, c.expected) << c.factor;
        EXPECT_EQ(image.GetPixel(0, 0).r, 10);
    }
}
