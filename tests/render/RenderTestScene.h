#pragma once
// Scenes for the renderer tests: a case model with box-shaped entities and a renderer set
// up on a headless GL context.

#include "GLTestContext.h"
#include "common/MeshBuilders.h"
#include "core/model/mVModel.h"
#include "render/mVOpenGLRender.h"

#include <gtest/gtest.h>
#include <memory>

// A box of the given half size centred at c, as a mesh of type T (faces outward).
template <typename T> std::unique_ptr<T> MakeBox(const mVPoint& c, double half);

// A context, a model and a renderer of width x height logical pixels with one view.
class RenderTest : public testing::Test
{
protected:
    static constexpr int Width = 200;
    static constexpr int Height = 200;

    void SetUp() override;
    void TearDown() override;

    // Takes ownership; recomputes the model box.
    template <typename T> T* Add(std::unique_ptr<T> entity)
    {
        T* raw = entity.release();
        model->AddEntity(raw);
        return raw;
    }
    // Single view over the whole area, fitted to the case.
    void SingleView();
    void Paint() { render->RenderScene(); }

    std::unique_ptr<GLTestContext> context;
    std::unique_ptr<mVModel> model;
    std::unique_ptr<mVOpenGLRender> render;
};
