#pragma once
// Helpers of the tests that write and reopen case files: the parts of a file image, and the
// teeth of two models compared.

#include "core/model/mVCenterCurve.h"
#include "core/model/mVFacc.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

namespace model_test
{
// Header text length of a file image; the body starts at 8 + this.
inline size_t BodyOffset(const std::string& image)
{
    int32_t h = 0;
    std::memcpy(&h, image.data() + 4, 4);
    return 8 + static_cast<size_t>(h);
}

inline std::string Body(const std::string& image)
{
    return image.substr(BodyOffset(image));
}

// The teeth of b are those of a: ids, borders, gum lines, parents and reference features.
inline void ExpectSameTeeth(const mVModel& a, const mVModel& b)
{
    ASSERT_EQ(a.GetTeeth().size(), b.GetTeeth().size());
    for (size_t i = 0; i < a.GetTeeth().size(); ++i)
    {
        const mVTooth& x = *a.GetTeeth()[i];
        const mVTooth& y = *b.GetTeeth()[i];
        EXPECT_EQ(x.GetFDI(), y.GetFDI());
        EXPECT_EQ(x.GetVertexCount(), y.GetVertexCount());
        EXPECT_EQ(x.GetToothBorder(), y.GetToothBorder());
        EXPECT_EQ(x.GetGumLine().GetBorderVtx(), y.GetGumLine().GetBorderVtx());
        EXPECT_EQ(x.GetGumLine().GetBorderVtxType(), y.GetGumLine().GetBorderVtxType());
        EXPECT_EQ(y.GetGumLine().GetOwnerMesh(), &y);
        ASSERT_NE(y.GetParent(), nullptr);
        EXPECT_EQ(y.GetParent(), b.GetJaw(x.IsUpper()));
        ASSERT_NE(y.GetToothRef().GetFacc(), nullptr);
        ASSERT_NE(y.GetToothRef().GetCenterCurve(), nullptr);
        EXPECT_EQ(x.GetToothRef().GetFeatureVtx().size(), y.GetToothRef().GetFeatureVtx().size());
        EXPECT_EQ(x.GetToothRef().GetCenterCurve()->GetMesialVtx(),
                  y.GetToothRef().GetCenterCurve()->GetMesialVtx());
    }
}
} // namespace model_test
