// A CBCT file too short for the slices its volume declares is refused before the volume is
// allocated. The volume's allocation is left untouched, so no memory figure sees it: this
// program watches the largest single request.
#include "CbctFixtures.h"
#include "ModelTestUtil.h"
#include "common/AllocationWatch.h"
#include "common/CerrCapture.h"
#include "core/model/mVCbct.h"
#include "core/model/mVModel.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

namespace
{
using test_common::LargestRequestOf;

constexpr size_t kMiB = size_t{1} << 20;

// Short images that declare a gibibyte of voxels, MaxVoxelCount exactly, as a cube and as one
// slice: they hold the start of one slice, where the cube needs 1,024 slices of 17 runs at the
// least (56 KB) and the slice 16,385 runs (48 KB). Read whole from memory, and their records
// framed as a file.
TEST(mVCbctAllocation, ShortImageDeclaringAGibibyteIsRefusedUnallocated)
{
    const struct
    {
        const char* name;
        int32_t x, y, z;
        size_t imageBytes;
    } cases[] = {{"cube", 1024, 1024, 1024, 420}, {"slice", 32768, 32768, 1, 412}};
    const model_test::ScratchDir dir;
    for (const auto& c : cases)
    {
        ASSERT_EQ(int64_t{c.x} * c.y * c.z, mVCbct::MaxVoxelCount);
        const std::string image = cbct_fixture::ShortImage(c.x, c.y, c.z, c.imageBytes);
        ASSERT_EQ(image.size(), c.imageBytes) << c.name;
        const std::string path = dir.File(std::string(c.name) + ".mvt");
        ASSERT_TRUE(cbct_fixture::WriteFile(path, cbct_fixture::RecordOf(image))) << c.name;

        test_common::CerrCapture cerr;
        mVModel model;
        bool read = true;
        const size_t fromMemory = LargestRequestOf([&] { read = model.ReadMvtString(image); });
        EXPECT_FALSE(read) << c.name;
        EXPECT_LT(fromMemory, kMiB) << c.name;
        const size_t fromFile = LargestRequestOf([&] { read = model.OpenCbctFile(path); });
        EXPECT_FALSE(read) << c.name;
        EXPECT_LT(fromFile, kMiB) << c.name;
        EXPECT_EQ(model.GetCbct(), nullptr);
        EXPECT_NE(cerr.Text().find("refused CBCT slices"), std::string::npos) << cerr.Text();
    }
}

// A file that holds exactly the fewest runs its slices need reads whole, and the watch sees the
// volume's one allocation.
TEST(mVCbctAllocation, FileOfTheFewestRunsReads)
{
    constexpr int32_t kSide = 300; // 90,000 voxels a slice: runs of 65,535 and 24,465
    std::string body = cbct_fixture::RecordHead(kSide, kSide, 2, "C1");
    for (int z = 0; z < 2; ++z)
        body += cbct_fixture::SliceStart(2, 65535, 7) + model_test::Le<uint16_t>(24465) +
                model_test::Le<uint8_t>(7);
    const model_test::ScratchDir dir;
    ASSERT_TRUE(cbct_fixture::WriteFile(dir.File("fewest.mvt"), body));
    mVModel model;
    bool read = false;
    const size_t largest =
        LargestRequestOf([&] { read = model.OpenCbctFile(dir.File("fewest.mvt")); });
    ASSERT_TRUE(read);
    EXPECT_EQ(largest, size_t{kSide} * kSide * 2);
    ASSERT_NE(model.GetCbct(), nullptr);
    const uint8_t* voxels = model.GetCbct()->GetData();
    EXPECT_EQ(std::count(voxels, voxels + model.GetCbct()->GetDataSize(), 7),
              model.GetCbct()->GetDataSize());
}

// A caller (a fuzz run) may narrow the most voxels: a volume above it is refused before it is
// allocated, one of exactly as many reads, from a file and from memory.
TEST(mVCbctAllocation, NarrowedVoxelCountRefusesLargerVolumesUnallocated)
{
    constexpr int32_t kSide = 300;
    constexpr int64_t kVoxels = int64_t{kSide} * kSide * 2;
    std::string body = cbct_fixture::RecordHead(kSide, kSide, 2, "C1");
    for (int z = 0; z < 2; ++z)
        body += cbct_fixture::SliceStart(2, 65535, 7) + model_test::Le<uint16_t>(24465) +
                model_test::Le<uint8_t>(7);
    const model_test::ScratchDir dir;
    const std::string path = dir.File("volume.mvt");
    ASSERT_TRUE(cbct_fixture::WriteFile(path, body));
    const std::string image = cbct_fixture::Image(body);
    for (const int64_t most : {kVoxels - 1, kVoxels})
    {
        mVModel model;
        bool fromFile = false, fromMemory = false;
        const size_t largest =
            std::max(LargestRequestOf([&] { fromFile = model.OpenCbctFile(path, most); }),
                     LargestRequestOf([&] { fromMemory = model.ReadMvtString(image, most); }));
        EXPECT_EQ(fromFile, most == kVoxels) << most;
        EXPECT_EQ(fromMemory, most == kVoxels) << most;
        EXPECT_EQ(largest >= size_t{kVoxels}, most == kVoxels) << most;
    }
}
} // namespace
