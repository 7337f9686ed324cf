/*
 * Checks the shapes that carry pictures: text turned into an image, textured quads, screen images
 * with landmarks, and notes that put a box and a leader line around a text. CreateTextImage makes
 * the picture, a TextTexture text shows it on its mVAstTexture, and SetSize and SetPos fix where
 * the quad stands in the model. Pixel tests compare the colours after a draw with expected ones or
 * with those read before it. The font path lives in the mVRenderStatus singleton, so LabelTest
 * sets it before each of its tests.
 */
#include "ShapeTestScene.h"
#include "kit/mVImage.h"
#include "render/mVAstImage.h"
#include "render/mVAstNote.h"
#include "render/mVAstText.h"
#include "render/mVAstTexture.h"
#include "render/mVRenderStatus.h"

#include <memory>
#include <string>

namespace
{
// The same grey as the literals in InkOrClear; the two must change together.
const mVColor Ink(64, 64, 64, 255);

// An image of one colour; bits 24 or 32.
mVImage Filled(int width, int height, int bits, const mVPixel& pixel)
{
    mVImage image(width, height, bits);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            image.SetPixel(r, c, pixel);
    return image;
}

// Every pixel is either opaque ink or transparent black.
bool InkOrClear(const mVImage& image)
{
    // The glyph edges have to be hard: a half-covered, blended pixel such as (64, 64, 64, 128)
    // fails the check.
    for (int r = 0; r < image.Height(); ++r)
        for (int c = 0; c < image.Width(); ++c)
        {
            const mVPixel& p = image.GetPixel(r, c);
            const bool ink = p.r == 64 && p.g == 64 && p.b == 64 && p.a == 255;
            const bool clear = p.r == 0 && p.g == 0 && p.b == 0 && p.a == 0;
            if (!ink && !clear)
                return false;
        }
    return true;
}

bool RowHasInk(const mVImage& image, int row)
{
    for (int c = 0; c < image.Width(); ++c)
        if (image.GetPixel(row, c).a == 255)
            return true;
    return false;
}

class LabelTest : public ShapeTest
{
protected:
    void SetUp() override
    {
        ShapeTest::SetUp();
        // The status object outlives a test, so this also undoes the unusable font paths that
        // TextWithoutImageHasNoSize leaves behind.
        mVRenderStatus::GetInstance()->SetFontPath(MOLVEX_TEST_FONT);
    }
};
} // namespace

// Widths from the font's advance table (fixtures/text_advances.py): the sum of each code
// point's advance at 96 pixels per em, rounded per glyph.
TEST_F(LabelTest, TextImageWidthIsTheSumOfTheAdvances)
{
    // The bytes C2 B0 are the UTF-8 form of the degree sign, one code point and so one advance.
    // From the cases, A is 64 wide and Ag is 117, which leaves 53 for the g.
    const struct
    {
        const char* text;
        int width;
    } cases[] = {{"12.5\xC2\xB0", 224}, {"jo", 74}, {"Ag", 117}, {"A", 64}};
    for (const auto& c : cases)
    {
        const std::unique_ptr<mVImage> image = mVAstText::CreateTextImage(c.text, Ink);
        ASSERT_TRUE(image) << c.text;
        // Read byte by byte, "12.5°" would be 330 pixels wide.
        EXPECT_EQ(c.width, image->Width()) << c.text;
        EXPECT_EQ(32, image->GetBPP());
        EXPECT_TRUE(InkOrClear(*image)) << c.text;
    }
}

TEST_F(LabelTest, TextImageSpansTheTallestAscentAndTheDeepestDescent)
{
    const std::unique_ptr<mVImage> image = mVAstText::CreateTextImage("Ag", Ink);
    ASSERT_TRUE(image);
    EXPECT_TRUE(RowHasInk(*image, 0)) << "the A reaches the top row";
    EXPECT_TRUE(RowHasInk(*image, image->Height() - 1)) << "the g reaches the bottom row";
    // A text starting with "j", whose bearing is negative, stays inside its image (the
    // checked pixel setter of the debug build would stop otherwise).
    const std::unique_ptr<mVImage> j = mVAstText::CreateTextImage("jjj", Ink);
    ASSERT_TRUE(j);
    EXPECT_TRUE(InkOrClear(*j));
}

TEST_F(LabelTest, TextWithoutImageHasNoSize)
{
    EXPECT_EQ(nullptr, mVAstText::CreateTextImage("", Ink));
    mVAstText text(TextTexture);
    double w = -1.0, h = -1.0;
    text.GetModelSize(w, h);
    EXPECT_EQ(0.0, w);
    EXPECT_EQ(0.0, h);
    const mVPoint corners[4] = {mVPoint(1, 1, 1), mVPoint(2, 2, 2), mVPoint(3, 3, 3),
                                mVPoint(4, 4, 4)};
    text.GetTexture()->SetCornerPoint(corners);
    text.SetInfo("");
    text.SetPos(mVPoint(), mVVector(1, 0, 0), mVVector(0, 1, 0));
    EXPECT_EQ(corners[2], text.GetTexture()->GetCornerPoint()[2]) << "SetPos places nothing";

    // None of these paths leads to a usable font. The failure stays quiet: no image, a width of 0
    // and no texture, even after SetInfo with real text.
    for (const char* font : {"", "/nonexistent/font.ttf", "/etc/hostname"})
    {
        mVRenderStatus::GetInstance()->SetFontPath(font);
        EXPECT_EQ(nullptr, mVAstText::CreateTextImage("A", Ink)) << font;
        text.SetInfo("A");
        EXPECT_EQ(0, text.GetImageWidth()) << font;
        EXPECT_FALSE(text.GetTexture()->HasTexture());
    }
}

TEST_F(LabelTest, TextModelSizeAndPlacement)
{
    mVAstText text(TextTexture);
    EXPECT_EQ(64, text.GetColor().GetR());
    text.SetInfo("Ag");
    const double ratio = static_cast<double>(text.GetImageWidth()) / text.GetImageHeight();
    // Heights are 1, 2 and 3 model units for sizes 0, 1 and 2, and the out-of-range values 7 and
    // -1 give 2, like size 1. The width follows from the image's aspect ratio.
    const struct
    {
        int size;
        double height;
    } cases[] = {{0, 1.0}, {1, 2.0}, {2, 3.0}, {7, 2.0}, {-1, 2.0}};
    for (const auto& c : cases)
    {
        text.SetSize(static_cast<TextSize>(c.size));
        double w = 0.0, h = 0.0;
        text.GetModelSize(w, h);
        EXPECT_DOUBLE_EQ(c.height, h) << c.size;
        EXPECT_DOUBLE_EQ(ratio * c.height, w) << c.size;
    }
    text.SetSize(TextLarge);
    const double w = ratio * 3.0;
    // The position is the middle of the quad, and the two vectors give its width and height
    // directions. Here the height runs along Z, from 1 - 1.5 = -0.5 to 1 + 1.5 = 2.5. Corners go
    // bottom left, top left, top right, bottom right.
    text.SetPos(mVPoint(1, 1, 1), mVVector(0, 1, 0), mVVector(0, 0, 1));
    const auto& c = text.GetTexture()->GetCornerPoint();
    EXPECT_NEAR(0.0, c[0].DistanceToPoint(mVPoint(1, 1 - w / 2, -0.5)), 1e-12);
    EXPECT_NEAR(0.0, c[1].DistanceToPoint(mVPoint(1, 1 - w / 2, 2.5)), 1e-12);
    EXPECT_NEAR(0.0, c[2].DistanceToPoint(mVPoint(1, 1 + w / 2, 2.5)), 1e-12);
    EXPECT_NEAR(0.0, c[3].DistanceToPoint(mVPoint(1, 1 + w / 2, -0.5)), 1e-12);

    text.SetFrontMost();
    EXPECT_TRUE(text.GetTexture()->IsFrontMost());
    // A TextNone text still builds its image, so its pixel size is known, but makes no texture.
    mVAstText none(TextNone);
    none.SetInfo("Ag");
    EXPECT_GT(none.GetImageWidth(), 0);
    EXPECT_FALSE(none.GetTexture()->HasTexture());
}

TEST_F(LabelTest, TextDrawsItsGlyphs)
{
    mVAstText text(TextTexture);
    text.SetColor(mVColor(255, 0, 0, 255));
    text.SetInfo("H");
    text.SetSize(TextMedium);
    text.SetPos(mVPoint(0, 0, 1.5), mVVector(1, 0, 0), mVVector(0, 1, 0));
    const mVPoint corner(-0.9, 0.9, 1.5);
    const std::array<int, 4> away = At(corner);
    PaintWith(text);
    // The middle of an "H" is its cross bar; the corner of the view stays as it was.
    EXPECT_TRUE(ColorNear(At(mVPoint(0, 0, 1.5)), 255, 0, 0, 40));
    EXPECT_EQ(away, At(corner));
    EXPECT_TRUE(DrawKeepsState(text));
}

TEST_F(ShapeTest, TextureDepthRuleAndUploadOfPackedRows)
{
    mVAstTexture texture;
    EXPECT_EQ(AstHitPriorityTexture, texture.GetHitPriority());
    const mVPoint corners[4] = {mVPoint(-0.6, -0.6, 0.5), mVPoint(-0.6, 0.6, 0.5),
                                mVPoint(0.6, 0.6, 0.5), mVPoint(0.6, -0.6, 0.5)};
    texture.SetCornerPoint(corners);
    const mVPoint centre(0, 0, 0.5);
    const std::array<int, 4> box = At(centre);
    PaintWith(texture);
    EXPECT_EQ(box, At(centre)) << "no texture, nothing drawn";
    EXPECT_FALSE(texture.HitTest(view, Screen(centre)));

    // Three 24-bit pixels a row are nine bytes: rows are packed, not 4-byte aligned.
    mVImage image = Filled(3, 3, 24, {255, 0, 0, 0});
    // Only the middle pixel is green, which makes a wrong row stride visible. Its bytes start at 9
    // + 3 = 12; with 4-byte alignment row 1 would be read from byte 12, and the middle would come
    // from byte 15, the red pixel (1, 2).
    image.SetPixel(1, 1, {0, 255, 0, 0});
    texture.SetInfo(image);
    ASSERT_TRUE(texture.HasTexture());
    // Behind the box's front face: hidden with the depth test, shown front-most.
    PaintWith(texture);
    EXPECT_EQ(box, At(centre));
    Paint();
    // Depth is read after a fresh paint and again after the quad is drawn at z = 1.5. The quad is
    // nearer and passes the depth test, so an equal value means that depth writing was off.
    const float depth = ReadDepth(Width / 2, Height / 2);
    texture.SetCornerPoint(std::array<mVPoint, 4>{mVPoint(-0.6, -0.6, 1.5), mVPoint(-0.6, 0.6, 1.5),
                                                  mVPoint(0.6, 0.6, 1.5), mVPoint(0.6, -0.6, 1.5)}
                               .data());
    InView([&] { texture.Draw(view); });
    // Linear filtering blends a little of the red neighbours into the centre.
    EXPECT_TRUE(ColorNear(At(centre), 0, 255, 0, 12));
    EXPECT_EQ(depth, ReadDepth(Width / 2, Height / 2)) << "no depth writes";
    texture.SetFrontMost();
    texture.SetCornerPoint(corners);
    Paint();
    InView([&] { texture.Draw(view); });
    EXPECT_TRUE(ColorNear(At(centre), 0, 255, 0, 12)) << "front-most: over the box";
    EXPECT_TRUE(DrawKeepsState(texture));
}

class ImageTest : public ShapeTest
{
protected:
    void SetUp() override
    {
        ShapeTest::SetUp();
        // Widget rectangle x 50..150, y 60..140.
        image.SetScreenRect(mVRect(50, 60, 150, 140));
        // The arguments are an id and a position as a fraction of the rectangle: (0.5, 0.5) is
        // (100, 100) on screen, and x = 1.2 gives 50 + 1.2 * 100 = 170, beyond the right edge.
        mVImagePoint inside(1, 0.5, 0.5);
        mVImagePoint outside(2, 1.2, 0.5);
        image.SetAttachedPoint({inside, outside});
    }
    // The texture goes with the context.
    void TearDown() override
    {
        holder.reset();
        ShapeTest::TearDown();
    }
    // The image is held through a pointer so that TearDown can destroy it while the GL context
    // still exists. The reference is bound to *holder and so must be declared after it; it must
    // not be used once TearDown has reset holder.
    std::unique_ptr<mVAstImage> holder = std::make_unique<mVAstImage>();
    mVAstImage& image = *holder;
};

TEST_F(ImageTest, HitTestAnswersTheRectangleAndKeepsTheLandmark)
{
    EXPECT_EQ(mVScreenPoint(50, 140), image.GetScreenRect().GetCornerPoint()[0]);
    EXPECT_TRUE(image.HitTest(view, mVScreenPoint(60, 70)));
    EXPECT_EQ(-1, image.GetHitIndex());
    // A landmark is found within a few pixels, here 2 and 3 off, and GetHitIndex gives its
    // position in the list, not its id.
    EXPECT_TRUE(image.HitTest(view, mVScreenPoint(102, 103)));
    EXPECT_EQ(0, image.GetHitIndex());
    // Landmark 1 lies right of the rectangle at (170, 100).
    EXPECT_FALSE(image.HitTest(view, mVScreenPoint(171, 101)));
    // A landmark outside the rectangle is recorded in the hit index although HitTest returned
    // false, so a caller interested in landmarks has to read both.
    EXPECT_EQ(1, image.GetHitIndex());
    // Hidden landmarks can still be hit.
    image.ShowAttachedPoint({});
    EXPECT_FALSE(image.GetAttachedPoint(0).IsVisible());
    EXPECT_FALSE(image.GetAttachedPoint(1).IsVisible());
    EXPECT_TRUE(image.HitTest(view, mVScreenPoint(100, 100)));
    EXPECT_EQ(0, image.GetHitIndex());
    // ShowAttachedPoint takes ids: 2 is the id of the landmark at index 1.
    image.ShowAttachedPoint({2});
    EXPECT_TRUE(image.GetAttachedPoint(1).IsVisible());
    image.SetHitable(false);
    EXPECT_FALSE(image.HitTest(view, mVScreenPoint(100, 100)));
    EXPECT_EQ(-1, image.GetHitIndex());

    image.SetAttachedPoint(5, 0.0, 0.0);
    image.SetAttachedPoint(0, 0.25, 0.75);
    EXPECT_EQ(0.25, image.GetAttachedPoint(0).X());
}

TEST_F(ImageTest, RotationTurnsOnlyByTheChange)
{
    image.SetRotateAngle(30);
    const mVOrientRect once = image.GetScreenRect();
    // The angle is absolute. A second 30 is a change of 30 - 30 = 0, so the corners stay put
    // instead of turning to 60 degrees.
    image.SetRotateAngle(30);
    EXPECT_EQ(once.GetCornerPoint(), image.GetScreenRect().GetCornerPoint());
    EXPECT_FALSE(mVScreenPoint(50, 140) == once.GetCornerPoint()[0]);
    image.SetScreenRect(mVRect(50, 60, 150, 140));
    EXPECT_EQ(30.0, image.GetRotateAngle()) << "a new rectangle keeps the angle";
}

TEST_F(ImageTest, LineRangeAcrossTheRectangle)
{
    mVPoint out[2];
    ASSERT_TRUE(image.EvaluateLineRange(view, mVScreenPoint(100, 100), mVVector(1, 0, 0), out));
    // The crossings with the left and right edges, at the image's depth 0.7.
    const mVPoint left = view->MapScreenPointToModel(mVScreenPoint(50, 100), 0.7);
    const mVPoint right = view->MapScreenPointToModel(mVScreenPoint(150, 100), 0.7);
    EXPECT_NEAR(0.0, std::min(out[0].DistanceToPoint(left), out[1].DistanceToPoint(left)), 1e-9);
    EXPECT_NEAR(0.0, std::min(out[0].DistanceToPoint(right), out[1].DistanceToPoint(right)), 1e-9);
    EXPECT_FALSE(image.EvaluateLineRange(view, mVScreenPoint(100, 10), mVVector(1, 0, 0), out));
    EXPECT_NEAR(0.0,
                image.MapToModelPoint(view, image.GetAttachedPoint(0))
                    .DistanceToPoint(view->MapScreenPointToModel(mVScreenPoint(100, 100), 0.7)),
                1e-9);
}

TEST_F(ImageTest, DrawsPictureLandmarksAndHighlight)
{
    const mVScreenPoint inPicture(70, 80);
    const mVScreenPoint landmark(100, 100);
    Paint();
    const std::array<int, 4> before = At(inPicture);
    PaintWith(image);
    EXPECT_EQ(before, At(inPicture)) << "no texture, nothing drawn";

    image.SetInfo(Filled(4, 4, 32, {0, 0, 255, 255}));
    image.GetAttachedPoint()[0].SetColor(mVColor(255, 0, 0, 255));
    PaintWith(image);
    EXPECT_EQ(before, At(inPicture)) << "depth 0.7 lies behind the box";
    image.SetFrontMost();
    PaintWith(image);
    EXPECT_TRUE(ColorNear(At(inPicture), 0, 0, 255, 3));
    EXPECT_TRUE(ColorNear(At(landmark), 255, 0, 0, 3));
    // DrawHighlight marks the landmark of the last hit, so the hit test has to come first.
    ASSERT_TRUE(image.HitTest(view, landmark));
    InView([&] { image.DrawHighlight(view); });
    const mVColor& h = mVColor::GetHighlightColor();
    EXPECT_TRUE(ColorNear(At(landmark), h.GetR(), h.GetG(), h.GetB(), 3));
    EXPECT_TRUE(DrawKeepsState(image));
}

TEST_F(LabelTest, NoteBoxTextAndLeader)
{
    mVAstNote plain(mVAstNote::NotePlain);
    EXPECT_EQ(215, plain.GetColor().GetG());
    plain.GetText()->SetSize(TextSmall);
    plain.SetText("5.0");
    plain.SetNotePoint(mVPoint(0, 0.5, 1.5));
    plain.SetAnchorPoint(mVPoint(1.3, -1.3, 1.5));
    const mVPoint onLeader(1.0, -1.0, 1.5);
    Paint();
    const std::array<int, 4> empty = At(onLeader);
    PaintWith(plain);
    EXPECT_EQ(empty, At(onLeader)) << "no leader";
    // The text is 1 high; the box reaches h / 4 beyond it.
    EXPECT_TRUE(ColorNear(At(mVPoint(0.0, 0.5 + 0.65, 1.5)), 255, 215, 137, 3));
    // The box top is at 0.5 + 0.5 + 0.25 = 1.25, which puts the sample at 1.15 inside and this one
    // at 1.35 outside.
    EXPECT_FALSE(ColorNear(At(mVPoint(0.0, 0.5 + 0.85, 1.5)), 255, 215, 137, 3));

    mVAstNote leader(mVAstNote::NoteLeader);
    leader.SetText("5.0");
    leader.SetShape(mVAstNote::NoteDiamond);
    leader.SetNotePoint(mVPoint(-1.0, 1.0, 1.5));
    // The leader runs along y = -x from the note point to the anchor, so it passes through
    // onLeader at (1, -1).
    leader.SetAnchorPoint(mVPoint(1.3, -1.3, 1.5));
    PaintWith(leader);
    EXPECT_TRUE(ColorNear(At(onLeader), 192, 192, 192, 3));
    // The diamond's right corner lies 2.5 right of the note point.
    EXPECT_TRUE(ColorNear(At(mVPoint(1.3, 1.0, 1.5)), 255, 215, 137, 3));
    leader.SetDrawHidden(true);
    EXPECT_TRUE(DrawKeepsState(leader));
    EXPECT_TRUE(DrawKeepsState(plain));
}
