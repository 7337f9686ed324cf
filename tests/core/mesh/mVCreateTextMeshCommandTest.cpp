// 3D text: for every printable ASCII glyph the solid is closed and outward and its base cap
// has the area of the glyph's outline as FreeType gives it (read here independently of the
// command); character spacing, thickness, centring, blanks and the failures.

#include "core/mesh/mVCreateTextMeshCommand.h"

#include "CgalOracle.h"
#include "common/MeshInvariants.h"
#include "core/mesh/mVMesh.h"
#include "kit/mVCommonCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

using test_common::MeshInvariantsHold;

namespace
{
// The font the build copies beside the programs, as the application stores it beside itself.
const std::string kFont = MOLVEX_TEXT_FONT;
// Point size given to every command here; Outline::Read divides by the same value, so both sides
// of each comparison scale together.
constexpr double kSize = 12.0;

// The glyph outline straight from FreeType, in the command's millimetres: 12-point face,
// unhinted, every outline point scaled so that ascender + descender spans the text size.
class Outline
{
public:
    // Any FreeType failure leaves the contours empty and the scale at zero. Read copies everything
    // needed, so the face and library can be released before the constructor returns.
    explicit Outline(char c)
    {
        FT_Library library = nullptr;
        FT_Face face = nullptr;
        if (FT_Init_FreeType(&library) != 0)
            return;
        if (FT_New_Face(library, kFont.c_str(), 0, &face) == 0)
        {
            // The size is in 1/64 points, so 12 * 64 at 72 dpi means 12 pixels per em; the zero
            // width takes the height's value.
            FT_Set_Char_Size(face, 0, 12 * 64, 72, 72);
            // The cast keeps a byte above 127 from being sign-extended into a huge character code.
            // Hinting would shift the points and change the areas.
            if (FT_Load_Char(face, static_cast<unsigned char>(c), FT_LOAD_NO_HINTING) == 0)
                Read(face);
            FT_Done_Face(face);
        }
        FT_Done_FreeType(library);
    }

    // One polygon per contour, without a repeated closing point; a blank has none.
    std::vector<std::vector<mVPoint>> contours;
    double scale = 0.0; // outline units per millimetre
    // Millimetres from the glyph's origin: left and right bound the ink, advance is the step to
    // the next origin.
    double left = 0.0, right = 0.0, advance = 0.0;

private:
    void Read(FT_Face face)
    {
        // The float constant is deliberate to keep: 25.4f differs from 25.4 by about 1.5e-8
        // relative, which would move an area by about 3e-8, more than the 1e-9 the area checks
        // allow.
        scale = static_cast<double>(face->size->metrics.ascender + face->size->metrics.descender) /
                (kSize * static_cast<double>(25.4f) / 72.0);
        const FT_Outline& o = face->glyph->outline;
        // FreeType stores the index of each contour's last point, inclusive. Ends of 3 and 7 give
        // points 0 to 3 and 4 to 7.
        int first = 0;
        for (int k = 0; k < o.n_contours; ++k)
        {
            std::vector<mVPoint> contour;
            // Curve control points are taken as plain corners, since the point tags are not read;
            // the expected area is that of this polygon, not of the smooth curve.
            for (int j = first; j <= o.contours[k]; ++j)
                contour.emplace_back(o.points[j].x / scale, o.points[j].y / scale, 0.0);
            contours.push_back(std::move(contour));
            first = o.contours[k] + 1;
        }
        left = face->glyph->metrics.horiBearingX / scale;
        right = (face->glyph->metrics.horiBearingX + face->glyph->metrics.width) / scale;
        advance = face->glyph->metrics.horiAdvance / scale;
    }
};

// Shoelace sum, positive for counter-clockwise contours; the modulo closes the polygon. The unit
// square from (0,0) through (1,0) adds 0, 1, 1 and 0, so its area is 1.
double SignedArea(const std::vector<mVPoint>& p)
{
    double twice = 0.0;
    for (size_t i = 0; i < p.size(); ++i)
        twice += p[i][0] * p[(i + 1) % p.size()][1] - p[(i + 1) % p.size()][0] * p[i][1];
    return twice / 2.0;
}

// Filled area: the outer contours (oriented like the largest one) minus the counters when
// the counters stay open, the outer contours alone when they are filled.
double GlyphArea(const Outline& outline, bool countersOpen)
{
    // Compared by magnitude but stored with its sign, which gives the winding of the outer
    // contours.
    double largest = 0.0;
    for (const auto& c : outline.contours)
        if (std::fabs(SignedArea(c)) > std::fabs(largest))
            largest = SignedArea(c);
    double area = 0.0;
    for (const auto& c : outline.contours)
    {
        // The flip makes outer contours positive and counters negative for either winding. Areas
        // of -10 and 3 become 10 and -3: 7 with the counter open, 10 with it filled.
        const double a = SignedArea(c) * (largest < 0.0 ? -1.0 : 1.0);
        if (countersOpen || a > 0.0)
            area += a;
    }
    return area;
}

// Area of the faces lying in the solid's bottom plane.
double BaseCapArea(const mVMesh& mesh)
{
    const double low = mesh.GetBox().GetMinPnt()[2];
    double area = 0.0;
    for (int32_t f = 0; f < mesh.GetFaceCount(); ++f)
    {
        const mVFace& face = mesh.GetFace(f);
        bool onBase = true;
        // A side wall face has a vertex on the top plane, a full extrusion depth away, so it fails
        // this test.
        for (int k = 0; k < 3; ++k)
            onBase = onBase && std::fabs(mesh.GetVertex(face.VtxId(k)).GetPos()[2] - low) < 1e-9;
        if (onBase)
        {
            EXPECT_LT(face.GetNormal()[2], 0.0) << "base face " << f << " faces up";
            area += mesh.GetFaceArea(f);
        }
    }
    return area;
}

// x extent of each connected piece, left to right.
std::vector<std::pair<double, double>> PieceSpans(const mVMesh& mesh)
{
    // Every face index goes in, so the grouping covers the whole mesh.
    std::vector<int32_t> all(static_cast<size_t>(mesh.GetFaceCount()));
    for (int32_t f = 0; f < mesh.GetFaceCount(); ++f)
        all[static_cast<size_t>(f)] = f;
    std::vector<std::vector<int32_t>> groups;
    mesh.GroupByFace(all, groups);
    std::vector<std::pair<double, double>> spans;
    for (const auto& g : groups)
    {
        double lo = std::numeric_limits<double>::max(), hi = -lo;
        for (int32_t f : g)
            for (int32_t v : mesh.GetFace(f).GetVIds())
            {
                lo = std::min(lo, mesh.GetVertex(v).GetPos()[0]);
                hi = std::max(hi, mesh.GetVertex(v).GetPos()[0]);
            }
        spans.emplace_back(lo, hi);
    }
    // The order of the groups is not relied on; sorting by left edge lets the tests index spans by
    // character, provided each glyph is a single piece.
    std::sort(spans.begin(), spans.end());
    return spans;
}

// The font path lives in a process-wide singleton, so it is set before each test builds a command
// and reset afterwards, even where a test has changed it.
class TextMesh : public ::testing::Test
{
protected:
    void SetUp() override { mVCommonCache::GetInstance()->SetFontFile(kFont); }
    void TearDown() override { mVCommonCache::GetInstance()->SetFontFile(""); }

    // Returns null when Execute fails, so callers assert on the result first. The caller owns the
    // mesh, which outlives the local command.
    static std::unique_ptr<mVMesh> Make(const std::string& text, double gap = 0.2,
                                        double depth = 1.0)
    {
        mVCreateTextMeshCommand command(text, kSize);
        command.SetTextGap(gap);
        command.SetExtrudeDepth(depth);
        if (!command.Execute())
            return nullptr;
        return std::unique_ptr<mVMesh>(command.GetResultMesh());
    }
};

// TextMesh already derives from testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class GlyphSolid : public TextMesh, public ::testing::WithParamInterface<char>
{
};

TEST_P(GlyphSolid, IsClosedWithTheOutlineAreaAsItsBase)
{
    const char c = GetParam();
    const auto mesh = Make(std::string(1, c));
    ASSERT_TRUE(mesh);
    const Outline outline(c);
    ASSERT_FALSE(outline.contours.empty());
    // Glyphs outside this string are expected with any counter filled, so only their outer
    // contours count.
    const bool countersOpen = std::strchr("abdegopqABDOPR04689@", c) != nullptr;
    const double expected = GlyphArea(outline, countersOpen);
    EXPECT_NEAR(BaseCapArea(*mesh), expected, 1e-9 * expected);
    EXPECT_TRUE(MeshInvariantsHold(*mesh));
    EXPECT_TRUE(mesh->IsClosure());
    EXPECT_TRUE(CgalIsClosedOutward(*mesh));
}

// Codes 33 to 126, 94 glyphs. The space is left out because it has no contours to compare.
std::vector<char> PrintableGlyphs()
{
    std::vector<char> chars;
    for (char c = '!'; c <= '~'; ++c)
        chars.push_back(c);
    return chars;
}

INSTANTIATE_TEST_SUITE_P(Ascii, GlyphSolid, ::testing::ValuesIn(PrintableGlyphs()),
                         [](const ::testing::TestParamInfo<char>& info)
                         {
                             // Test names must be unique and free of punctuation: 'a' gives "a",
                             // 'A' gives "AUpper" and '!' gives "Code33".
                             const char c = info.param;
                             return std::isalnum(static_cast<unsigned char>(c))
                                        ? std::string(1, c) + (std::isupper(c) ? "Upper" : "")
                                        : "Code" + std::to_string(static_cast<int>(c));
                         });

TEST_F(TextMesh, CountersOpenOnlyForTheCounterSet)
{
    // "Q" is not in the counter set: its counter is filled.
    const auto q = Make("Q");
    ASSERT_TRUE(q);
    const Outline o('Q'), b('B');
    ASSERT_EQ(o.contours.size(), 2u);
    // Filling the counter must enlarge the base by more than a fifth over the open shape, far
    // beyond rounding.
    EXPECT_GT(BaseCapArea(*q), GlyphArea(o, true) * 1.2);
    // "B" has three contours and gets two holes.
    ASSERT_EQ(b.contours.size(), 3u);
    const auto bMesh = Make("B");
    ASSERT_TRUE(bMesh);
    EXPECT_NEAR(BaseCapArea(*bMesh), GlyphArea(b, true), 1e-9 * GlyphArea(b, true));
}

TEST_F(TextMesh, NextCharacterStartsTheGapBeyondTheRightEdge)
{
    const auto mesh = Make("ob");
    ASSERT_TRUE(mesh);
    const Outline o('o'), b('b');
    const std::vector<std::pair<double, double>> spans = PieceSpans(*mesh);
    ASSERT_EQ(spans.size(), 2u);
    // The second glyph's origin lies one gap past the first one's right edge, not at its advance,
    // and its own left bearing comes on top.
    EXPECT_NEAR(spans[1].first - spans[0].second, 0.2 + b.left, 1e-9);
    EXPECT_NEAR(spans[0].second - spans[0].first, o.right - o.left, 1e-9);

    double size[3];
    // No setters are called, so matching the width measured above also ties the command's defaults
    // to those of Make.
    mVCreateTextMeshCommand command("ob", kSize);
    ASSERT_TRUE(command.Execute());
    const std::unique_ptr<mVMesh> same(command.GetResultMesh());
    command.GetTextMeshSize(size);
    EXPECT_NEAR(size[2], 1.0, 1e-12);
    EXPECT_NEAR(size[0], spans[1].second - spans[0].first, 1e-9);
    const mVPoint centre = same->GetBox().Center();
    EXPECT_NEAR(centre[0], 0.0, 1e-9);
    EXPECT_NEAR(centre[1], 0.0, 1e-9);
    EXPECT_NEAR(same->GetBox().GetMinPnt()[2], 0.0, 1e-12);
}

TEST_F(TextMesh, BlankAdvancesByItsWidthPlusTheGap)
{
    const auto mesh = Make("l l", 0.5, 2.0);
    ASSERT_TRUE(mesh);
    const Outline l('l'), blank(' ');
    ASSERT_TRUE(blank.contours.empty());
    const std::vector<std::pair<double, double>> spans = PieceSpans(*mesh);
    ASSERT_EQ(spans.size(), 2u);
    // From the first right edge: a gap to the blank's origin, its advance in place of an ink edge,
    // another gap, then the left bearing of the second letter.
    EXPECT_NEAR(spans[1].first - spans[0].second, 0.5 + blank.advance + 0.5 + l.left, 1e-9);
    EXPECT_NEAR(mesh->GetBox().GetMaxPnt()[2] - mesh->GetBox().GetMinPnt()[2], 2.0, 1e-12);
}

TEST_F(TextMesh, EmptyTextAndBlanksGiveAnEmptyMesh)
{
    // Having nothing to draw is a success with a non-null mesh, unlike a missing font, which fails
    // with none.
    for (const std::string text : {"", "   "})
    {
        mVCreateTextMeshCommand command(text, kSize);
        ASSERT_TRUE(command.Execute()) << '"' << text << '"';
        const std::unique_ptr<mVMesh> mesh(command.GetResultMesh());
        ASSERT_TRUE(mesh);
        EXPECT_EQ(mesh->GetFaceCount(), 0);
    }
}

TEST_F(TextMesh, ByteAbove127GivesTheMissingGlyphShape)
{
    // Only a non-empty closed solid is required here; the shape is not compared with an outline.
    const auto mesh = Make("\xe9");
    ASSERT_TRUE(mesh);
    EXPECT_GT(mesh->GetFaceCount(), 0);
    EXPECT_TRUE(CgalIsClosedOutward(*mesh));
}

TEST_F(TextMesh, MissingFontFails)
{
    for (const std::string path : {"", "/nonexistent/arial.ttf"})
    {
        // Replaces the valid path from SetUp before the command is constructed.
        mVCommonCache::GetInstance()->SetFontFile(path);
        mVCreateTextMeshCommand command("ab", kSize);
        EXPECT_FALSE(command.Execute()) << path;
        EXPECT_EQ(command.GetResultMesh(), nullptr);
    }
}
} // namespace
