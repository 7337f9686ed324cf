#include "core/mesh/mVCreateTextMeshCommand.h"

#include "core/mesh/mVMesh.h"
#include "core/mesh/mVTriangleCommand.h"
#include "kit/mVCommonCache.h"
#include "math/mVMatrix.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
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
using Contour = std::vector<mVPoint>;

// Even-odd test of p against one closed contour (xy only).
bool Inside(const Contour& contour, double x, double y)
{
    bool inside = false;
    for (size_t i = 0, j = contour.size() - 1; i < contour.size(); j = i++)
    {
        const mVPoint& a = contour[i];
        const mVPoint& b = contour[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0])
            inside = !inside;
    }
    return inside;
}

bool IsHoleSeed(const std::vector<Contour>& contours, size_t k, double x, double y)
{
    for (size_t i = 0; i < contours.size(); ++i)
        if (Inside(contours[i], x, y) != (i == k))
            return false;
    return true;
}

// A point inside counter k and outside every other contour: the mean of its points when it
// qualifies, else the middle of a qualifying span of a horizontal line across the counter.
mVPoint HoleSeed(const std::vector<Contour>& contours, size_t k)
{
    const Contour& counter = contours[k];
    mVPoint mean;
    for (const mVPoint& p : counter)
        mean += p;
    mean /= static_cast<double>(counter.size());
    if (IsHoleSeed(contours, k, mean[0], mean[1]))
        return mean;

    double low = counter[0][1], high = low;
    for (const mVPoint& p : counter)
    {
        low = std::min(low, p[1]);
        high = std::max(high, p[1]);
    }
    for (double f : {0.5, 0.37, 0.63, 0.23, 0.77, 0.11, 0.89})
    {
        const double y = low + f * (high - low);
        std::vector<double> xs;
        for (const Contour& c : contours)
            for (size_t i = 0, j = c.size() - 1; i < c.size(); j = i++)
                if ((c[i][1] > y) != (c[j][1] > y))
                    xs.push_back((c[j][0] - c[i][0]) * (y - c[i][1]) / (c[j][1] - c[i][1]) +
                                 c[i][0]);
        std::sort(xs.begin(), xs.end());
        for (size_t i = 0; i + 1 < xs.size(); ++i)
        {
            const double x = (xs[i] + xs[i + 1]) / 2.0;
            if (IsHoleSeed(contours, k, x, y))
                return mVPoint(x, y, 0.0);
        }
    }
    return mean;
}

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
        if (FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING) != 0 ||
            face->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
        {
            std::cerr << "mVCreateTextMeshCommand: no outline glyph for byte "
                      << static_cast<int>(static_cast<unsigned char>(c)) << '\n';
            return false;
        }
        const double w =
            static_cast<double>(face->size->metrics.ascender + face->size->metrics.descender) / s;
        if (!std::isfinite(w) || w <= 0.0)
            return false;
        const FT_Outline& outline = face->glyph->outline;
        const FT_Glyph_Metrics& metrics = face->glyph->metrics;
        if (outline.n_points == 0)
        {
            offset += static_cast<double>(metrics.horiAdvance) / w + m_textGap;
            continue;
        }

        std::vector<mVPoint> points;
        std::vector<int> segments;
        std::vector<Contour> contours;
        int start = 0;
        for (int k = 0; k < outline.n_contours; ++k)
        {
            const int end = outline.contours[k];
            Contour contour;
            for (int j = start; j <= end; ++j)
            {
                const mVPoint p(static_cast<double>(outline.points[j].x) / w,
                                static_cast<double>(outline.points[j].y) / w, 0.0);
                points.push_back(p);
                contour.push_back(p);
                segments.push_back(j);
                segments.push_back(j == end ? start : j + 1);
            }
            contours.push_back(std::move(contour));
            start = end + 1;
        }
        std::vector<mVPoint> holes;
        if (HasInnerHole(c))
            for (size_t k = 1; k < contours.size(); ++k)
                holes.push_back(HoleSeed(contours, k));

        mVTriangleCommand triangulation(points);
        triangulation.SetSegmentList(segments);
        triangulation.SetHoleList(holes);
        if (!triangulation.Execute() || !triangulation.GetResultMesh())
            return false;
        std::unique_ptr<mVMesh> mesh(triangulation.GetResultMesh());
        if (i > 0)
            mesh->Transform(Translation(offset, 0.0));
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
    if (!m_mesh || !size)
        return;
    const mVVector extent = m_mesh->GetBox().GetMaxPnt() - m_mesh->GetBox().GetMinPnt();
    for (int k = 0; k < 3; ++k)
        size[k] = extent[k];
}
