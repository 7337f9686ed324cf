/*
 * Checks how a crown mesh is taken out of a tooth by face style, and who owns the result.
 * StyledTooth makes a small grid tooth with chosen styles; the table lists which of its faces must
 * reach the crown, and the test follows each one back to the tooth through the vertex maps. When
 * no face is left, the command must fail without a mesh. The separate tests cover a second run,
 * the crown's life after the command and a null tooth.
 */
#include "core/fabrication/mVExtractCrownCommand.h"

#include "../../common/MeshBuilders.h"
#include "../../common/MeshInvariants.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"

#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <set>

namespace
{
// A 4 x 1 grid (8 faces, 10 vertices) whose faces get the listed styles.
std::unique_ptr<mVTooth> StyledTooth(const std::vector<FaceStyle_e>& styles)
{
    auto tooth = std::make_unique<mVTooth>();
    auto grid = test_common::MakeGrid(4, 1);
    // The geometry has to be copied before the styles are set, because the copy brings in the
    // faces that the loop below writes to.
    tooth->CopyGeometry(*grid);
    for (size_t f = 0; f < styles.size(); ++f)
        tooth->GetFace(static_cast<int32_t>(f)).SetFaceStyle(styles[f]);
    return tooth;
}

struct StyleCase
{
    const char* name;
    std::vector<FaceStyle_e> styles;
    // Decides about the E faces alone; gum faces are dropped with either value.
    bool keepStyle1;
    std::vector<int32_t> keptFaces; // tooth faces expected in the crown, in order
};

// Failure messages name the case instead of dumping its bytes.
void PrintTo(const StyleCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr FaceStyle_e N = FACE_STYLE_NORMAL, E = FACE_STYLE_EXTRA, G = FACE_STYLE_GUM;

class CrownByFaceStyle : public ::testing::TestWithParam<StyleCase>
{
};

TEST_P(CrownByFaceStyle, KeepsTheRightFacesWithTheirToothVertices)
{
    const StyleCase& c = GetParam();
    auto tooth = StyledTooth(c.styles);
    mVExtractCrownCommand command(tooth.get(), c.keepStyle1);
    if (c.keptFaces.empty())
    {
        EXPECT_FALSE(command.Execute());
        EXPECT_EQ(command.GetCrownMesh(), nullptr);
        return;
    }
    ASSERT_TRUE(command.Execute());
    // The caller takes ownership of the mesh. The crown is declared after the tooth and so
    // destroyed before it, which keeps its source mesh alive throughout.
    const std::unique_ptr<mVToothCrown> crown(command.GetCrownMesh());
    ASSERT_NE(crown, nullptr);
    EXPECT_TRUE(test_common::MeshInvariantsHold(*crown));
    EXPECT_EQ(crown->GetSourceMesh(), tooth.get());
    ASSERT_EQ(crown->GetFaceCount(), static_cast<int32_t>(c.keptFaces.size()));
    std::set<int32_t> used;
    for (size_t k = 0; k < c.keptFaces.size(); ++k)
    {
        const mVFace& toothFace = tooth->GetFace(c.keptFaces[k]);
        const mVFace& crownFace = crown->GetFace(static_cast<int32_t>(k));
        for (int j = 0; j < 3; ++j)
        {
            // Checks both maps against each other: crown vertex to tooth vertex and back must
            // return the same id, corner by corner, so the winding of the face is kept too.
            const int32_t toothVertex = crown->GetToothVtxId(crownFace.VtxId(j));
            EXPECT_EQ(toothVertex, toothFace.VtxId(j));
            EXPECT_EQ(crown->GetCrownVtxId(toothVertex), crownFace.VtxId(j));
            EXPECT_EQ(crown->GetVertex(crownFace.VtxId(j)).GetPos(),
                      tooth->GetVertex(toothVertex).GetPos());
            used.insert(toothVertex);
        }
    }
    // Vertices shared by kept faces must appear once in the crown, and vertices of dropped faces
    // must not be carried along.
    EXPECT_EQ(crown->GetVertexCount(), static_cast<int32_t>(used.size()));
}

// With E, N, E, N, G, N, N, E the normal faces are 1, 3, 5 and 6. Keeping the E faces adds 0, 2
// and 7, while the gum face 4 stays out.
INSTANTIATE_TEST_SUITE_P(
    Styles, CrownByFaceStyle,
    ::testing::Values(
        StyleCase{"AllNormal", {N, N, N, N, N, N, N, N}, false, {0, 1, 2, 3, 4, 5, 6, 7}},
        StyleCase{"GumNeverKept", {G, N, N, G, N, N, G, G}, true, {1, 2, 4, 5}},
        StyleCase{"Style1Dropped", {E, N, E, N, G, N, N, E}, false, {1, 3, 5, 6}},
        StyleCase{"Style1Kept", {E, N, E, N, G, N, N, E}, true, {0, 1, 2, 3, 5, 6, 7}},
        StyleCase{"OnlyGum", {G, G, G, G, G, G, G, G}, true, {}},
        StyleCase{"GumAndDroppedStyle1", {G, E, G, E, G, E, G, E}, false, {}}),
    [](const ::testing::TestParamInfo<StyleCase>& info) { return std::string(info.param.name); });

TEST(mVExtractCrownCommand, CrownOutlivesTheCommandAndASecondRunChangesNothing)
{
    auto tooth = StyledTooth({N, N, N, N, N, N, N, N});
    std::unique_ptr<mVToothCrown> crown;
    {
        mVExtractCrownCommand command(tooth.get(), true);
        ASSERT_TRUE(command.Execute());
        crown.reset(command.GetCrownMesh());
        // A second run reports failure but must leave the first mesh in place, since the caller
        // already owns it.
        EXPECT_FALSE(command.Execute());
        EXPECT_EQ(command.GetCrownMesh(), crown.get());
    }
    EXPECT_EQ(crown->GetFaceCount(), 8);
}

TEST(mVExtractCrownCommand, NullToothFails)
{
    mVExtractCrownCommand command(nullptr, true);
    EXPECT_FALSE(command.Execute());
    EXPECT_EQ(command.GetCrownMesh(), nullptr);
}
} // namespace
