// A CBCT file too short for the slices its volume declares is refused before the volume is
// allocated. The volume's allocation is left untouched, so no memory figure sees it: this
// program replaces the global allocation functions and watches the largest single request.
#include "CbctFixtures.h"
#include "ModelTestUtil.h"
#include "common/CerrCapture.h"
#include "core/model/mVCbct.h"
#include "core/model/mVModel.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>
#include <string>

namespace
{
std::atomic<size_t> g_largestRequest{0};

void* Allocate(size_t size) noexcept
{
    size_t largest = g_largestRequest.load();
    while (size > largest && !g_largestRequest.compare_exchange_weak(largest, size))
    {
    }
    return std::malloc(size != 0 ? size : 1);
}

void* AllocateOrThrow(size_t size)
{
    void* p = Allocate(size);
    if (p == nullptr)
        throw std::bad_alloc();
    return p;
}
} // namespace

// Visible, so that the libraries' requests reach them despite the build's hidden default.
#define MV_REPLACED __attribute__((visibility("default")))
MV_REPLACED void* operator new(size_t size)
{
    return AllocateOrThrow(size);
}
MV_REPLACED void* operator new[](size_t size)
{
    return AllocateOrThrow(size);
}
MV_REPLACED void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
MV_REPLACED void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return Allocate(size);
}
MV_REPLACED void operator delete(void* p) noexcept
{
    std::free(p);
}
MV_REPLACED void operator delete[](void* p) noexcept
{
    std::free(p);
}
MV_REPLACED void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}
MV_REPLACED void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}
MV_REPLACED void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
MV_REPLACED void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
#undef MV_REPLACED

namespace
{
constexpr size_t kMiB = size_t{1} << 20;

// The largest single request made while read runs.
template <typename Read> size_t LargestRequestOf(Read read)
{
    g_largestRequest = 0;
    read();
    return g_largestRequest.load();
}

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
} // namespace
