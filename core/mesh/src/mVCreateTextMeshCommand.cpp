/*
 * Turns a string into one extruded triangle mesh using FreeType outlines. Execute walks the bytes,
 * scales each glyph outline, triangulates it flat with its holes and moves it to a running offset,
 * then merges the characters, extrudes the whole and centres it in x and y. A failing character
 * makes it return false before m_mesh is touched. The Font object owns the FreeType handles for
 * the life of the command, and a font that did not open shows as a null face.
 */
#include "core/mesh/mVCreateTextMeshCommand.h"

#include "core/mesh/mVMesh.h"
#include "core/mesh/mVTriangleCommand.h"
#include "core/mesh/src/GlyphHoleSeed.h"
#include "kit/mVCommonCache.h"
#include "math/mVMatrix.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <cstring>
#include <iostream>
#include <map>
#include <vector>

struct mVCreateTextMeshCommand::Font
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;

    explicit Font(const std::string& path)
    {
        if (FT_Init_FreeType(&library) != 0)
        {
            library = nullptr;
            return;
        }
        if (path.empty() || FT_New_Face(library, path.c_str(), 0, &face) != 0)
        {
            face = nullptr;
            return;
        }
        // 12 points (768 in 26.6 fixed point) at the default 72 dots per inch.
        FT_Set_Char_Size(face, 0, 768, 0, 0);
    }
    ~Font()
    {
        // The face goes first: FT_Done_FreeType destroys the faces its library still holds, so
        // releasing one after it would touch freed memory.
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
};

namespace
{
mVMatrix Translation(double x, double y)
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    m[0][3] = x;
    m[1][3] = y;
    return m;
}
} // namespace

mVCreateTextMeshCommand::mVCreateTextMeshCommand(const std::string& text, double size)
    : m_font(std::make_unique<Font>(mVCommonCache::GetInstance()->GetFontFile())), m_text(text),
      m_size(size)
{
}

mVCreateTextMeshCommand::~mVCreateTextMeshCommand() = default;

bool mVCreateTextMeshCommand::HasInnerHole(char c)
{
    static constexpr char CounterSet[] = "abdegopqABDOPR04689@";
    // strchr also matches the terminating zero, so a null byte must be ruled out first.
    return c != '\0' && std::strchr(CounterSet, c) != nullptr;
}

bool mVCreateTextMeshCommand::Execute()
{
    // 25.4 mm per inch, taken in single precision like the stored designs were made with.
    const double s = m_size * static_cast<double>(25.4f) / 72.0;
    double offset = 0.0;
    std::vector<std::unique_ptr<mVMesh>> characters;
    for (size_t i = 0; i < m_text.size(); ++i)
    {
        const char c = m_text[i];
        FT_Face face = m_font->face;
        if (!face)
        {
            std::cerr << "mVCreateTextMeshCommand: the font file did not open\n";
            return false;
        }
        // Bytes above 127 are negative character codes: the missing-glyph shape.
        const FT_UInt glyph = static_cast<unsigned char>(c) > 127
                                  ? 0
                                  : FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
        // Hinting would shift points to the pixel grid of the small 12 point size, and that shift
        // would be scaled up with the letter.
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        {
            std::cerr << "mVCreateTextMeshCommand: no outline glyph for byte "
                      << static_cast<int>(static_cast<unsigned char>(c)) << '\n';
            return false;
        }
        // w is outline units per output unit. The descender is normally negative: with 640 and
        // -132 and a size of 72, 508 / 25.4 gives about 20, so an outline coordinate of 200 lands
        // near 10. A zero size gives infinity or NaN, refused below.
        const double w =
            static_cast<double>(face->size->metrics.ascender + face->size->metrics.descender) / s;
        if (!std::isfinite(w) || w <= 0.0)
            return false;
        const FT_Outline& outline = face->glyph->outline;
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        if (outline.n_points == 0)
        {
            // A blank such as a space has no outline to measure, so it moves the offset by its
            // full advance.
            offset += static_cast<double>(metrics.horiAdvance) / w + m_textGap;
            continue;
        }

        std::vector<mVPoint> points;
        std::vector<int> segments;
        std::vector<std::vector<mVPoint>> contours;
        int start = 0;
        for (int k = 0; k < outline.n_contours; ++k)
        {
            const int end = outline.contours[k];
            std::vector<mVPoint> contour;
            for (int j = start; j <= end; ++j)
            {
                const mVPoint p(static_cast<double>(outline.points[j].x) / w,
                                static_cast<double>(outline.points[j].y) / w, 0.0);
                points.push_back(p);
                contour.push_back(p);
                // Points are stored contour after contour, so j is also the position in points.
                // Corners 0 to 3 give the segments 0-1, 1-2, 2-3 and 3-0.
                segments.push_back(j);
                segments.push_back(j == end ? start : j + 1);
            }
            if (!contour.empty())
                contours.push_back(std::move(contour));
            start = end + 1;
        }
        std::vector<mVPoint> holes;
        // The letter i also has two contours, but both are solid; only characters in the set have
        // their later contours cut out.
        if (HasInnerHole(c))
            for (size_t k = 1; k < contours.size(); ++k)
                holes.push_back(GlyphHoleSeed(contours, k));

        mVTriangleCommand triangulation(points);
        triangulation.SetSegmentList(segments);
        triangulation.SetHoleList(holes);
        if (!triangulation.Execute() || !triangulation.GetResultMesh())
            return false;
        std::unique_ptr<mVMesh> mesh(triangulation.GetResultMesh());
        if (i > 0)
            mesh->Transform(Translation(offset, 0.0));
        // Moves on to the glyph's right edge plus the gap, not by its advance width.
        offset += static_cast<double>(metrics.horiBearingX + metrics.width) / w + m_textGap;
        characters.push_back(std::move(mesh));
    }

    auto result = std::make_unique<mVMesh>();
    for (std::unique_ptr<mVMesh>& mesh : characters)
    {
        std::map<int32_t, int32_t> map;
        result->MergeMesh(mesh.get(), map);
        mesh.reset();
    }
    result->Extrude(mVVector(0.0, 0.0, 1.0), m_extrudeDepth);
    const mVPoint centre = result->GetBox().Center();
    result->Transform(Translation(-centre[0], -centre[1]));
    m_mesh = result.release();
    return true;
}

void mVCreateTextMeshCommand::GetTextMeshSize(double* size) const
{
    // size needs room for three values and stays untouched when no mesh has been built.
    if (!m_mesh || !size)
        return;
    const mVVector extent = m_mesh->GetBox().GetMaxPnt() - m_mesh->GetBox().GetMinPnt();
    for (int k = 0; k < 3; ++k)
        size[k] = extent[k];
}
