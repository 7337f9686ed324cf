#include "render/mVDrawer.h"

#include "RenderTestScene.h"
#include "core/mesh/mVTextureMesh.h"
#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeo.h"
#include "core/model/mVBracket.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVGum.h"
#include "core/model/mVHingeAxis.h"
#include "core/model/mVIDBFixture.h"
#include "core/model/mVJaw.h"
#include "core/model/mVJawBone.h"
#include "core/model/mVJawDiscrepancy.h"
#include "core/model/mVStageMesh.h"
#include "core/model/mVTooth.h"
#include "render/mVDrawerMgr.h"
#include "render/mVRenderStatus.h"
#include "render/mVVBOHandleMgr.h"
#include "render/mVView.h"

#include <GL/glew.h>
#include <functional>

namespace
{
// Library shapes the appliances borrow; they outlive the model.
using Shapes = std::vector<std::unique_ptr<mVMesh>>;

struct KindCase
{
    const char* name;
    std::function<std::unique_ptr<mVEntity>(Shapes&)> make;
    int stencil;
    bool second;    // draws a translucent second instance
    bool edgesOnly; // display mode 2 leaves only edges
};

void PrintTo(const KindCase& c, std::ostream* os)
{
    *os << c.name;
}

template <typename T> std::function<std::unique_ptr<mVEntity>(Shapes&)> Box()
{
    return [](Shapes&) { return std::unique_ptr<mVEntity>(MakeBox<T>(mVPoint(), 1.0).release()); };
}

// A unit box shape of type Geo at the origin, kept in shapes.
template <typename Geo> Geo* KeepShape(Shapes& shapes)
{
    auto shape = std::make_unique<Geo>();
    test_common::FillBox(*shape, mVPoint(), 1.0);
    Geo* raw = shape.get();
    shapes.push_back(std::move(shape));
    return raw;
}

// An appliance on a unit box shape. Like its stage in a plan, the test owns it: the model
// only lists shadow entities.
std::unique_ptr<mVBracket> MakeBracket(Shapes& shapes)
{
    auto bracket = std::make_unique<mVBracket>();
    bracket->SetBracketGeo(KeepShape<mVBracketGeo>(shapes));
    return bracket;
}

std::unique_ptr<mVAttach> MakeAttach(Shapes& shapes)
{
    auto attach = std::make_unique<mVAttach>();
    attach->SetAttachGeo(KeepShape<mVAttachGeo>(shapes));
    return attach;
}

const KindCase Kinds[] = {
    {"mesh", Box<mVMesh>(), 1, false, true},
    {"jaw", Box<mVJaw>(), 1, false, true},
    {"tooth", Box<mVTooth>(), 2, true, true},
    {"gum", Box<mVGum>(), 3, true, true},
    {"texture", Box<mVTextureMesh>(), 1, true, false},
    {"discrepancy", Box<mVJawDiscrepancy>(), 7, true, true},
    {"bone", Box<mVJawBone>(), 8, false, true},
    {"bracket", [](Shapes& s) { return std::unique_ptr<mVEntity>(MakeBracket(s)); }, 5, true,
     false},
    {"attachment", [](Shapes& s) { return std::unique_ptr<mVEntity>(MakeAttach(s)); }, 6, true,
     false},
};

class DrawerTest : public RenderTest, public testing::WithParamInterface<KindCase>
{
protected:
    mVEntity* AddKind()
    {
        std::unique_ptr<mVEntity> e = GetParam().make(shapes);
        mVEntity* raw = e.get();
        model->AddEntity(raw);
        if (raw->IsShadowEntity())
            stage.push_back(std::move(e));
        else
            e.release();
        // Two far boxes behind keep room beside the entity for a moved instance.
        Add(MakeBox<mVMesh>(mVPoint(4.0, 0.0, -6.0), 0.1));
        Add(MakeBox<mVMesh>(mVPoint(-4.0, 0.0, -6.0), 0.1));
        return raw;
    }
    static constexpr int Cx = Width / 2;
    static constexpr int Cy = Height / 2;
    Shapes shapes;
    std::vector<std::unique_ptr<mVEntity>> stage;
};

bool Background(const std::array<int, 4>& c)
{
    return c[2] > c[0] + 40 && c[1] < 120;
}
} // namespace

TEST_P(DrawerTest, StencilColourAndGLState)
{
    mVEntity* entity = AddKind();
    SingleView();
    Paint();
    EXPECT_EQ(GetParam().stencil, ReadStencil(Cx, Cy));
    const auto plain = ReadColor(Cx, Cy);
    EXPECT_FALSE(Background(plain));

    entity->SetSelected(true);
    Paint();
    const auto gold = ReadColor(Cx, Cy);
    EXPECT_GT(gold[0], gold[2] + 30) << "selection gold";

    // One draw leaves the GL state as it found it.
    mVView* view = render->GetViewMgr().GetActiveView();
    mVDrawer* drawer = mVDrawerMgr::GetInstance()->GetDrawer(entity->GetObjectType());
    ASSERT_NE(nullptr, drawer);
    const GLStateSnapshot before = GLStateSnapshot::Take();
    drawer->Draw(view, entity);
    EXPECT_TRUE(before == GLStateSnapshot::Take());
    EXPECT_EQ(GL_NO_ERROR, glGetError());
}

TEST_P(DrawerTest, SecondInstanceIsTranslucentLimitedGreen)
{
    mVEntity* entity = AddKind();
    SingleView();
    mVMatrix main(4, 4), moved(4, 4);
    main.SetIdentity();
    moved.SetIdentity();
    moved[0][3] = 2.5;
    render->GetViewMgr().UpdateTransform(entity, main, false);
    render->GetViewMgr().UpdateTransform(entity, moved, true);
    Paint();
    mVView* view = render->GetViewMgr().GetActiveView();
    double depth = 0.0;
    const mVScreenPoint p = view->MapModelPointToScreen(mVPoint(2.5, 0.0, 1.0), depth);
    const auto c = ReadColor(p.X(), Height - p.Y());
    const ObjectType type = entity->GetObjectType();
    if (type == MESH_TYPE || type == JAW_BONE_TYPE)
    {
        EXPECT_TRUE(Background(c)) << "placements are not consulted";
    }
    else if (!GetParam().second)
    {
        EXPECT_FALSE(Background(c)) << "drawn as a main instance";
    }
    else if (type != TEXTURE_MESH_TYPE)
    {
        EXPECT_GT(c[1], c[0] + 20) << "limited green blended over the background";
    }
    const GLStateSnapshot before = GLStateSnapshot::Take();
    mVDrawerMgr::GetInstance()->GetDrawer(entity->GetObjectType())->Draw(view, entity);
    EXPECT_TRUE(before == GLStateSnapshot::Take());
}

TEST_P(DrawerTest, DisplayModes)
{
    AddKind();
    SingleView();
    mVRenderStatus::GetInstance()->SetDisplayMode(DisplayEdge);
    Paint();
    // Off both face diagonals: only a shaded kind covers it.
    const auto c = ReadColor(Cx + 10, Cy + 4);
    EXPECT_EQ(GetParam().edgesOnly, Background(c));
    mVRenderStatus::GetInstance()->SetDisplayMode(DisplayPoint);
    Paint();
    const bool bone = GetParam().stencil == 8;
    const bool shaded = !GetParam().edgesOnly;
    EXPECT_EQ(bone ? 0 : (shaded ? GetParam().stencil : 0), ReadStencil(Cx + 10, Cy + 4));
}

INSTANTIATE_TEST_SUITE_P(Kinds, DrawerTest, testing::ValuesIn(Kinds),
                         [](const testing::TestParamInfo<KindCase>& info)
                         { return std::string(info.param.name); });

namespace
{
// The frame's colours, rows from the bottom.
std::vector<unsigned char> Frame(int width, int height)
{
    std::vector<unsigned char> rgba(static_cast<size_t>(4 * width * height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    return rgba;
}
} // namespace

// A tooth turned by two degrees about its axis, as a back tooth of the superimposition: its
// second instance lies within a hair of the main one, in front on one facet and behind on the
// next. Inside the tooth the picture is the main instance's alone, not stripes of the second
// instance's colour; a second instance clearly apart is still drawn.
TEST_F(RenderTest, SecondInstanceOfASlightlyTurnedToothLeavesTheToothClean)
{
    auto made = std::make_unique<mVTooth>();
    made->CopyGeometry(*test_common::MakeSphere(1.0, mVPoint(), 3));
    made->CalculateBox();
    made->SetUpdateVBO(true);
    mVTooth* tooth = Add(std::move(made));
    SingleView();
    mVMatrix main(4, 4);
    main.SetIdentity();
    render->GetViewMgr().UpdateTransform(tooth, main, false);
    Paint();
    const std::vector<unsigned char> alone = Frame(Width, Height);

    // About the screen's vertical axis, so facets turn towards and away from the viewer.
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(mVVector(0.0, 1.0, 0.0), 2.0 * mVPi / 180.0);
    mVMatrix turned = main;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            turned[i][j] = r[i][j];
    render->GetViewMgr().UpdateTransform(tooth, turned, true);
    Paint();
    const std::vector<unsigned char> overlaid = Frame(Width, Height);
    const auto at = [](const std::vector<unsigned char>& f, int x, int y)
    {
        return std::array<int, 4>{f[4 * (y * Width + x)], f[4 * (y * Width + x) + 1],
                                  f[4 * (y * Width + x) + 2], 255};
    };
    int inside = 0;
    int differing = 0;
    for (int y = 1; y < Height - 1; ++y)
        for (int x = 1; x < Width - 1; ++x)
        {
            bool tooth = true;
            for (int dy = -1; dy <= 1 && tooth; ++dy)
                for (int dx = -1; dx <= 1 && tooth; ++dx)
                    tooth = !Background(at(alone, x + dx, y + dy));
            if (!tooth)
                continue;
            ++inside;
            differing += at(alone, x, y) != at(overlaid, x, y) ? 1 : 0;
        }
    ASSERT_GT(inside, 1000);
    EXPECT_EQ(differing, 0);

    // Half a radius aside: beyond the main instance's rim, the second one shows.
    mVMatrix apart = main;
    apart[0][3] = 0.5;
    render->GetViewMgr().UpdateTransform(tooth, apart, true);
    Paint();
    const int x = Width / 2 + 80;
    ASSERT_TRUE(Background(at(alone, x, Height / 2)));
    EXPECT_NE(at(Frame(Width, Height), x, Height / 2), at(alone, x, Height / 2));
}

TEST_F(RenderTest, StageMeshWithoutPlacementIsLimitedGreen)
{
    Add(MakeBox<mVStageMesh>(mVPoint(), 1.0));
    SingleView();
    Paint();
    EXPECT_EQ(7, ReadStencil(Width / 2, Height / 2));
    const auto c = ReadColor(Width / 2, Height / 2);
    EXPECT_GT(c[1], c[0] + 20);
}

TEST_F(RenderTest, HingeAxisDrawsRodAndCondyles)
{
    auto axis = std::make_unique<mVHingeAxis>();
    const mVPoint points[2] = {mVPoint(-2.0, 0.0, 0.0), mVPoint(2.0, 0.0, 0.0)};
    axis->SetCondylePoint(points);
    Add(std::move(axis));
    SingleView();
    const GLStateSnapshot before = GLStateSnapshot::Take();
    Paint();
    EXPECT_EQ(before.attribDepth, GLStateSnapshot::Take().attribDepth);
    mVView* view = render->GetViewMgr().GetActiveView();
    double depth = 0.0;
    // The rod lies along +X between the condyles; the condyle balls are green.
    const mVScreenPoint rod = view->MapModelPointToScreen(mVPoint(0.0, 0.0, 0.0), depth);
    const auto r = ReadColor(rod.X(), Height - rod.Y());
    EXPECT_GT(r[0], r[2] + 20);
    const mVScreenPoint ball = view->MapModelPointToScreen(mVPoint(1.0, 1.0, 0.0), depth);
    const auto g = ReadColor(ball.X(), Height - ball.Y());
    EXPECT_GT(g[1], g[0] + 40);
}

namespace
{
bool Grey(const std::array<int, 4>& c)
{
    return std::abs(c[0] - c[1]) < 12 && std::abs(c[1] - c[2]) < 12 && c[0] > 40;
}
bool Reddish(const std::array<int, 4>& c)
{
    return c[0] > c[1] + 40 && c[0] > c[2] + 40;
}
} // namespace

class ApplianceDrawerTest : public RenderTest
{
protected:
    // Small far boxes around the centre: appliance boxes are in shape coordinates, so these
    // keep every placement in sight without covering it.
    void Widen()
    {
        for (const mVPoint& c : {mVPoint(0.0, 4.0, -6.0), mVPoint(0.0, -4.0, -6.0),
                                 mVPoint(4.0, 0.0, -6.0), mVPoint(-4.0, 0.0, -6.0)})
            Add(MakeBox<mVMesh>(c, 0.1));
    }
    std::array<int, 4> ColorAt(const mVPoint& p)
    {
        double depth = 0.0;
        const mVScreenPoint s =
            render->GetViewMgr().GetActiveView()->MapModelPointToScreen(p, depth);
        return ReadColor(s.X(), Height - s.Y());
    }
    int StencilAt(const mVPoint& p)
    {
        double depth = 0.0;
        const mVScreenPoint s =
            render->GetViewMgr().GetActiveView()->MapModelPointToScreen(p, depth);
        return ReadStencil(s.X(), Height - s.Y());
    }
    void ExpectDrawKeepsState(mVEntity* appliance)
    {
        mVView* view = render->GetViewMgr().GetActiveView();
        const GLStateSnapshot before = GLStateSnapshot::Take();
        mVDrawerMgr::GetInstance()->GetDrawer(appliance->GetObjectType())->Draw(view, appliance);
        EXPECT_TRUE(before == GLStateSnapshot::Take());
        EXPECT_EQ(GL_NO_ERROR, glGetError());
    }
    // Lists an appliance in the model; the test keeps it.
    template <typename T> T* AddShadow(std::unique_ptr<T> appliance)
    {
        T* raw = appliance.get();
        model->AddEntity(raw);
        stage.push_back(std::move(appliance));
        return raw;
    }
    Shapes shapes;
    std::vector<std::unique_ptr<mVEntity>> stage;
};

TEST_F(ApplianceDrawerTest, MainInstanceColours)
{
    mVBracket* bracket = AddShadow(MakeBracket(shapes));
    mVMatrix left(4, 4), right(4, 4);
    left.SetIdentity();
    right.SetIdentity();
    left[0][3] = -1.5;
    right[0][3] = 1.5;
    bracket->SetTransform(left);
    mVAttach* attach = AddShadow(MakeAttach(shapes));
    attach->SetTransform(right);
    Widen();
    SingleView();
    Paint();
    // Neutral grey; the library attachment colour (222, 112, 112) under the lights.
    EXPECT_TRUE(Grey(ColorAt(mVPoint(-1.5, 0.0, 1.0))));
    EXPECT_EQ(5, StencilAt(mVPoint(-1.5, 0.0, 1.0)));
    EXPECT_TRUE(Reddish(ColorAt(mVPoint(1.5, 0.0, 1.0))));
    EXPECT_EQ(6, StencilAt(mVPoint(1.5, 0.0, 1.0)));
    // Without view placements both are picked under their own transforms, where drawn.
    render->GetRenderProp().SetSelectType(BRACKET_TYPE | ATTACHMENT_TYPE);
    mVView* view = render->GetViewMgr().GetActiveView();
    double depth = 0.0;
    EXPECT_EQ(bracket, render->SelectModelObject(
                           view->MapModelPointToScreen(mVPoint(-1.5, 0.0, 1.0), depth)));
    EXPECT_EQ(attach, render->SelectModelObject(
                          view->MapModelPointToScreen(mVPoint(1.5, 0.0, 1.0), depth)));
    EXPECT_EQ(nullptr, render->SelectModelObject(
                           view->MapModelPointToScreen(mVPoint(0.0, 0.0, 1.0), depth)));
}

struct FixtureCase
{
    const char* name;
    bool show;
    bool delayBonding;
    int stencil;                                       // at the fixture
    std::function<bool(const std::array<int, 4>&)> ok; // colour at the fixture
};

void PrintTo(const FixtureCase& c, std::ostream* os)
{
    *os << c.name;
}

class FixtureTest : public ApplianceDrawerTest, public testing::WithParamInterface<FixtureCase>
{
};

TEST_P(FixtureTest, FixtureBesideTheBracket)
{
    auto bracket = MakeBracket(shapes);
    mVIDBFixture fixture;
    test_common::FillBox(fixture, mVPoint(0.0, 2.0, 0.0), 0.5);
    bracket->GetBracketGeo()->SetFixture(fixture);
    bracket->SetShowFixture(GetParam().show);
    bracket->SetDelayBonding(GetParam().delayBonding);
    mVBracket* raw = AddShadow(std::move(bracket));
    Widen();
    SingleView();
    Paint();
    EXPECT_EQ(GetParam().stencil, StencilAt(mVPoint(0.0, 2.0, 0.5)));
    EXPECT_TRUE(GetParam().ok(ColorAt(mVPoint(0.0, 2.0, 0.5))));
    EXPECT_EQ(5, StencilAt(mVPoint(0.0, 0.0, 1.0)));
    ExpectDrawKeepsState(raw);
}

// Fixture buffers live in the process-wide cache: the renderer's teardown releases them while
// its context is current, and the next renderer builds them anew.
TEST_F(ApplianceDrawerTest, TeardownReleasesTheSharedFixtureBuffers)
{
    auto bracket = MakeBracket(shapes);
    mVIDBFixture fixture;
    test_common::FillBox(fixture, mVPoint(0.0, 2.0, 0.0), 0.5);
    bracket->GetBracketGeo()->SetFixture(fixture);
    bracket->SetShowFixture(true);
    const mVIDBFixture* shared = bracket->GetBracketGeo()->GetFixture();
    AddShadow(std::move(bracket));
    Widen();
    SingleView();
    Paint();
    ASSERT_NE(nullptr, mVVBOHandleMgr::GetInstance()->GetHandle(shared));

    render.reset();
    EXPECT_EQ(nullptr, mVVBOHandleMgr::GetInstance()->GetHandle(shared));

    render = std::make_unique<mVOpenGLRender>(model.get());
    ASSERT_TRUE(render->Initialize());
    SingleView();
    Paint();
    EXPECT_NE(nullptr, mVVBOHandleMgr::GetInstance()->GetHandle(shared));
    EXPECT_EQ(5, StencilAt(mVPoint(0.0, 2.0, 0.5)));
    EXPECT_TRUE(Grey(ColorAt(mVPoint(0.0, 2.0, 0.5))));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, FixtureTest,
                         testing::Values(FixtureCase{"delayBondingRed", true, true, 5, Reddish},
                                         FixtureCase{"otherwiseGrey", true, false, 5, Grey},
                                         FixtureCase{"hidden", false, true, 0, Background}),
                         [](const testing::TestParamInfo<FixtureCase>& info)
                         { return std::string(info.param.name); });

TEST_F(ApplianceDrawerTest, MissingShapesAreSkipped)
{
    // A plan naming a bracket system or attachment the library lacks.
    mVBracket* bareBracket = AddShadow(std::make_unique<mVBracket>());
    mVAttach* bareAttach = AddShadow(std::make_unique<mVAttach>());
    // A bracket asked to show a fixture its shape does not have.
    mVBracket* noFixture = AddShadow(MakeBracket(shapes));
    noFixture->SetShowFixture(true);
    mVMatrix right(4, 4);
    right.SetIdentity();
    right[0][3] = 2.0;
    noFixture->SetTransform(right);
    Widen();
    SingleView();
    Paint();
    EXPECT_EQ(5, StencilAt(mVPoint(2.0, 0.0, 1.0)));
    EXPECT_EQ(0, StencilAt(mVPoint(0.0, 0.0, 1.0)));
    render->GetRenderProp().SetSelectType(BRACKET_TYPE | ATTACHMENT_TYPE);
    EXPECT_EQ(nullptr, render->SelectModelObject(mVScreenPoint(Width / 2, Height / 2)));
    for (mVEntity* appliance : std::initializer_list<mVEntity*>{bareBracket, bareAttach, noFixture})
        ExpectDrawKeepsState(appliance);
}

TEST_F(ApplianceDrawerTest, AttachmentBuildsItsShapeOnFirstDrawing)
{
    mVAttach* attach = AddShadow(MakeAttach(shapes));
    // A library shape whose buffers another attachment already built.
    attach->GetAttachGeo()->SetUpdateVBO(false);
    SingleView();
    Paint();
    EXPECT_TRUE(attach->IsGeoInitiated());
    EXPECT_EQ(6, ReadStencil(Width / 2, Height / 2));
}

TEST_F(ApplianceDrawerTest, SharedBracketShapeIsDrawnByASecondRenderer)
{
    mVBracket* bracket = AddShadow(MakeBracket(shapes));
    SingleView();
    Paint();
    ASSERT_EQ(5, ReadStencil(Width / 2, Height / 2));
    // Another open case's renderer meets the shape with its flag already cleared.
    render = std::make_unique<mVOpenGLRender>(model.get());
    ASSERT_TRUE(render->Initialize());
    SingleView();
    Paint();
    EXPECT_EQ(5, ReadStencil(Width / 2, Height / 2));
    EXPECT_NE(nullptr, render->GetVBOHandleMgr().GetHandle(bracket->GetBracketGeo()));
}
