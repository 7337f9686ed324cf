/*
 * Builds box meshes of the model's entity types and runs the fixture that joins a GL context, a
 * model and a renderer. A test adds its entities after SetUp(), calls SingleView() to frame them,
 * then paints.
 */
#include "RenderTestScene.h"

#include "common/MeshInvariants.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVTextureMesh.h"
#include "core/model/mVGum.h"
#include "core/model/mVJaw.h"
#include "core/model/mVJawBone.h"
#include "core/model/mVJawDiscrepancy.h"
#include "core/model/mVStageMesh.h"
#include "core/model/mVTooth.h"
#include "math/mVFrame.h"
#include "render/mVRenderStatus.h"

template <typename T> std::unique_ptr<T> MakeBox(const mVPoint& c, double half)
{
    auto mesh = std::make_unique<T>();
    test_common::FillBox(*mesh, c, half);
    EXPECT_TRUE(test_common::MeshInvariantsHold(*mesh));
    return mesh;
}

// The template body is visible only here, so a type missing from this list fails to link.
template std::unique_ptr<mVMesh> MakeBox<mVMesh>(const mVPoint&, double);
template std::unique_ptr<mVJaw> MakeBox<mVJaw>(const mVPoint&, double);
template std::unique_ptr<mVTooth> MakeBox<mVTooth>(const mVPoint&, double);
template std::unique_ptr<mVGum> MakeBox<mVGum>(const mVPoint&, double);
template std::unique_ptr<mVJawBone> MakeBox<mVJawBone>(const mVPoint&, double);
template std::unique_ptr<mVStageMesh> MakeBox<mVStageMesh>(const mVPoint&, double);
template std::unique_ptr<mVJawDiscrepancy> MakeBox<mVJawDiscrepancy>(const mVPoint&, double);
template std::unique_ptr<mVTextureMesh> MakeBox<mVTextureMesh>(const mVPoint&, double);

void RenderTest::SetUp()
{
    context = std::make_unique<GLTestContext>(Width, Height);
    ASSERT_TRUE(context->IsValid());
    // The render status is one shared instance, so settings from an earlier test would otherwise
    // carry over.
    mVRenderStatus::GetInstance()->Reset();
    model = std::make_unique<mVModel>();
    render = std::make_unique<mVOpenGLRender>(model.get());
    ASSERT_TRUE(render->Initialize());
}

void RenderTest::TearDown()
{
    // The renderer goes first, while the model it points to and the GL context still exist.
    render.reset();
    model.reset();
    context.reset();
}

void RenderTest::SingleView()
{
    // The box must cover the entities before ZoomFit() fits the view to them.
    model->CalculateBox();
    render->ResizeViewport(Width, Height);
    render->GetViewMgr().SetTotalViewSize(Width, Height);
    render->GetViewMgr().CreateSingleView();
    render->GetViewMgr().ZoomFit();
}
