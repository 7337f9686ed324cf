#include "ModelTestUtil.h"
#include "common/CerrCapture.h"
#include "core/model/mVCbct.h"
#include "core/model/mVModel.h"
#include "math/mVBox.h"
#include "math/mVFrame.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace
{
using model_test::Le;
using model_test::ReadAll;
using model_test::ScratchDir;

// A 4 x 3 x 2 volume with a patient and a placement, compress off so that it reads back whole.
std::unique_ptr<mVCbct> SmallVolume()
{
    auto volume = std::make_unique<mVCbct>();
    volume->SetDimension(4, 3, 2);
    std::unique_ptr<uint8_t[]> data(new uint8_t[24]);
    for (int i = 0; i < 24; ++i)
        data[i] = static_cast<uint8_t>(i * 10);
    volume->SetImageData(std::move(data));
    volume->SetPixelSpacing(0.2, 0.3, 0.5);
    volume->SetPatientInfo("Li Lei", "2001-02-03", "M");
    volume->SetCaseNo("C0001");
    mVMatrix place(4, 4);
    place.SetIdentity();
    place[0][3] = 12.5;
    volume->SetTransform(true, place);
    volume->SetNeedCompress(false);
    return volume;
}

void ExpectSameVolume(const mVCbct& a, const mVCbct& b)
{
    int ax, ay, az, bx, by, bz;
    a.GetDimension(ax, ay, az);
    b.GetDimension(bx, by, bz);
    EXPECT_EQ(std::vector<int>({ax, ay, az}), std::vector<int>({bx, by, bz}));
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    EXPECT_EQ(std::vector<uint8_t>(a.GetData(), a.GetData() + a.GetDataSize()),
              std::vector<uint8_t>(b.GetData(), b.GetData() + b.GetDataSize()));
    EXPECT_EQ(a.GetPixelSpacing(), b.GetPixelSpacing());
    EXPECT_EQ(a.GetPatientName(), b.GetPatientName());
    EXPECT_EQ(a.GetCaseNo(), b.GetCaseNo());
    EXPECT_DOUBLE_EQ(a.GetTransform(true)[0][3], b.GetTransform(true)[0][3]);
}

TEST(mVModelScanFiles, CbctFileRoundTrip)
{
    const ScratchDir dir;
    mVModel model;
    model.AddEntity(SmallVolume().release());
    ASSERT_TRUE(model.SaveCbctFile(dir.File("scan.mvt"), 0x601));

    mVModel back;
    ASSERT_TRUE(back.OpenCbctFile(dir.File("scan.mvt")));
    ASSERT_NE(back.GetCbct(), nullptr);
    ExpectSameVolume(*model.GetCbct(), *back.GetCbct());
    // The box was recomputed with the volume.
    EXPECT_TRUE(back.GetBox().IsValid());

    // The whole image reads the same way, and replaces the volume held.
    ASSERT_TRUE(back.ReadMvtString(ReadAll(dir.File("scan.mvt"))));
    ExpectSameVolume(*model.GetCbct(), *back.GetCbct());
}

TEST(mVModelScanFiles, CbctFileRefusals)
{
    const ScratchDir dir;
    mVModel empty;
    EXPECT_FALSE(empty.SaveCbctFile(dir.File("none.mvt"), 0x601));
    mVModel model;
    model.AddEntity(SmallVolume().release());
    EXPECT_FALSE(model.SaveCbctFile(dir.File("scan.mvd"), 0x601));
    // A folder that does not exist: the guard cannot create its file.
    EXPECT_FALSE(model.SaveCbctFile(dir.File("no/such/folder/scan.mvt"), 0x601));
    EXPECT_EQ(dir.EntryCount(), 0u);

    ASSERT_TRUE(model.SaveCbctFile(dir.File("scan.mvt"), 0x601));
    const std::string bytes = ReadAll(dir.File("scan.mvt"));
    model_test::WriteAll(dir.File("copy.mvd"), bytes);
    // Wrong extension and a refused frame leave the model's volume as it was.
    mVCbct* held = model.GetCbct();
    EXPECT_FALSE(model.OpenCbctFile(dir.File("copy.mvd")));
    model_test::WriteAll(dir.File("cut.mvt"), bytes.substr(0, 20));
    EXPECT_FALSE(model.OpenCbctFile(dir.File("cut.mvt")));
    EXPECT_EQ(model.GetCbct(), held);
    // A frame whose body is cut: the model is left without a volume.
    std::string cutBody = bytes.substr(0, bytes.size() - 5);
    cutBody.replace(0, 4, Le<int32_t>(static_cast<int32_t>(cutBody.size())));
    model_test::WriteAll(dir.File("body.mvt"), cutBody);
    EXPECT_FALSE(model.OpenCbctFile(dir.File("body.mvt")));
    EXPECT_EQ(model.GetCbct(), nullptr);
}

// The image's header is split at "#": a fourth part gives the version number.
std::string Image(const std::string& header, const std::string& record)
{
    return Le<int32_t>(0) + Le<int32_t>(static_cast<int32_t>(header.size())) + header + record;
}

TEST(mVModelScanFiles, CbctImageHeaders)
{
    std::ostringstream out;
    SmallVolume()->Write(out, 0x601);
    const std::string record = out.str();
    mVModel model;
    EXPECT_TRUE(model.ReadMvtString(Image("a#b#c", record)));
    ASSERT_NE(model.GetCbct(), nullptr);
    EXPECT_TRUE(model.ReadMvtString(Image("1#x#mvt#2147483647#t", record)));

    test_common::CerrCapture cerr;
    // A version beyond int32, a cut header and a cut record: no volume afterwards.
    EXPECT_FALSE(model.ReadMvtString(Image("1#x#mvt#2147483648#t", record)));
    EXPECT_EQ(model.GetCbct(), nullptr);
    EXPECT_TRUE(model.ReadMvtString(Image("1#x#mvt#1.0#t", record)));
    EXPECT_FALSE(model.ReadMvtString(Image("1#x#mvt#1.0#t", record).substr(0, 12)));
    EXPECT_EQ(model.GetCbct(), nullptr);
    EXPECT_FALSE(model.ReadMvtString(Image("1#x#mvt#1.0#t", record.substr(0, 30))));
    EXPECT_FALSE(model.ReadMvtString(std::string()));
    EXPECT_EQ(model.GetCbct(), nullptr);
    EXPECT_NE(cerr.Text().find("refused"), std::string::npos);
}

mVFrame FrameOf(const mVPoint& origin, const mVVector& x, const mVVector& y, const mVVector& z)
{
    mVFrame frame;
    frame.Set(origin, x, y, z);
    return frame;
}

TEST(mVModelScanFiles, FrameComparisons)
{
    const mVModel model;
    const mVFrame a = FrameOf({1, 2, 3}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1});
    EXPECT_EQ(
        model.computeTranslationDistance(a, FrameOf({4, 6, 8}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1})),
        (std::vector<double>{3, 4, 5}));
    const std::vector<double> same = model.computeEulerAngles(a, a);
    ASSERT_EQ(same.size(), 3u);
    for (const double angle : same)
        EXPECT_DOUBLE_EQ(angle + 1.0, 1.0);
    // b's X axis along a's Z: |R[0][2]| is 1, alpha 0 and beta -90.
    const std::vector<double> pole =
        model.computeEulerAngles(a, FrameOf({0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}));
    EXPECT_DOUBLE_EQ(pole[0], 0.0);
    EXPECT_NEAR(pole[1], -90.0, 1e-9);
    // A quarter turn about Z: R[0][1] = 1 gives alpha 90.
    const std::vector<double> quarter =
        model.computeEulerAngles(a, FrameOf({0, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}));
    EXPECT_NEAR(quarter[0], 90.0, 1e-9);
    EXPECT_NEAR(quarter[1], 0.0, 1e-9);
    EXPECT_NEAR(quarter[2], 0.0, 1e-9);
}
} // namespace
