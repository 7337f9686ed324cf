#pragma once
// Shapes and library folders shared by the attachment, bracket and arch-curve tests.

#include "CaseTestUtil.h"
#include "ModelTestUtil.h"
#include "core/model/mVAttachGeoFixed.h"
#include "core/model/mVBracketGeo.h"
#include "math/mVFrame.h"

#include <filesystem>
#include <string>

namespace appliance_test
{
// A library attachment shape: a unit square at height z, with the given id and kind.
inline mVAttachGeoFixed MakeFixed(const std::string& id, const std::string& menu = "menu",
                                  double z = 0.0)
{
    mVAttachGeoFixed shape;
    test_common::BuildSquare(shape, z);
    shape.SetAttachId(id);
    shape.SetMenuName(menu);
    shape.SetType(static_cast<AttachType>(5));
    shape.SetFrame(mVFrame::World());
    shape.SetConvexity(0.75);
    return shape;
}

// A bracket shape for a tooth whose base pad is a unit square at z = 0.5 (faces of the base
// style) under a roof at z = 1.5, base frame the world frame moved to z = 0.5.
inline mVBracketGeo MakeBracket(int32_t fdi, bool hook)
{
    mVBracketGeo shape;
    const int32_t a = shape.AddVertex(mVPoint(-0.5, -0.5, 0.5));
    const int32_t b = shape.AddVertex(mVPoint(0.5, -0.5, 0.5));
    const int32_t c = shape.AddVertex(mVPoint(0.5, 0.5, 0.5));
    const int32_t d = shape.AddVertex(mVPoint(-0.5, 0.5, 0.5));
    const int32_t top = shape.AddVertex(mVPoint(0.0, 0.0, 1.5));
    EXPECT_TRUE(shape.AddFace(a, c, b, FACE_STYLE_BRACKET_BASE));
    EXPECT_TRUE(shape.AddFace(a, d, c, FACE_STYLE_BRACKET_BASE));
    EXPECT_TRUE(shape.AddFace(a, b, top, FACE_STYLE_NORMAL));
    shape.CalculateFaceNormal();
    shape.SetFDI(fdi);
    shape.SetHookFeature(hook);
    const mVFrame base(mVPoint(0, 0, 0.5), mVVector(1, 0, 0), mVVector(0, 1, 0));
    shape.SetBaseFrame(base);
    shape.SetSlotFrame(mVFrame(mVPoint(0, 0, 1.5), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    return shape;
}

inline void MakeFolder(const std::string& path)
{
    std::filesystem::create_directories(path);
}
} // namespace appliance_test
