// The count check and the refusal line every reader of outside data uses.
#include "math/mVStreamIO.h"

#include "common/CerrCapture.h"

#include <gtest/gtest.h>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

namespace
{
// A stream over bytes that cannot tell its size (no seeking), like a pipe.
class PipeBuffer : public std::streambuf
{
public:
    explicit PipeBuffer(std::string bytes) : m_bytes(std::move(bytes))
    {
        setg(m_bytes.data(), m_bytes.data(), m_bytes.data() + m_bytes.size());
    }

private:
    std::string m_bytes;
};

struct CountCase
{
    const char* name;
    int64_t count;
    int64_t recordSize;
    bool pipe;
    bool fits;
    size_t reserve;
};

void PrintTo(const CountCase& c, std::ostream* os)
{
    *os << c.name;
}

class CountFitsTest : public ::testing::TestWithParam<CountCase>
{
};
} // namespace

// 100 bytes follow: what fits is accepted (reserve: the count, or a bounded share on a
// stream that cannot tell its end); a negative count or one beyond the bytes is refused with
// one line naming the record.
TEST_P(CountFitsTest, BoundsTheCount)
{
    const CountCase& c = GetParam();
    const std::string bytes(100, 'x');
    std::istringstream seekable(bytes);
    PipeBuffer pipe(bytes);
    std::istream piped(&pipe);
    std::istream& in = c.pipe ? piped : seekable;

    test_common::CerrCapture capture;
    size_t reserve = 12345;
    EXPECT_EQ(mVStreamIO::CountFits(in, c.count, c.recordSize, "test record", &reserve), c.fits);
    EXPECT_EQ(static_cast<bool>(in), c.fits);
    if (c.fits)
    {
        EXPECT_EQ(reserve, c.reserve);
        EXPECT_EQ(capture.Text(), "");
    }
    else
    {
        // A pipe cannot tell the offset; the line leaves it out.
        const std::string where = c.pipe ? "" : " at offset 0";
        EXPECT_EQ(capture.Text().rfind("stream: refused test record" + where + ": expected ", 0),
                  0u)
            << capture.Text();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Counts, CountFitsTest,
    ::testing::Values(CountCase{"all_bytes", 25, 4, false, true, 25},
                      CountCase{"zero", 0, 4, false, true, 0},
                      CountCase{"one_too_many", 26, 4, false, false, 0},
                      CountCase{"negative", -1, 4, false, false, 0},
                      CountCase{"overflowing_product", int64_t{1} << 62, 8, false, false, 0},
                      CountCase{"pipe_small", 25, 4, true, true, 25},
                      CountCase{"pipe_large", 10000000, 4, true, true,
                                static_cast<size_t>(mVStreamIO::UnvouchedReserve)},
                      CountCase{"pipe_negative", -7, 4, true, false, 0}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

TEST(mVStreamIO, RefusalNamesSourceOffsetAndExpectationOnce)
{
    std::istringstream in(std::string(10, '\0'));
    const std::string name = "/cases/a.mvd";
    mVStreamIO::SetSource(in, &name);
    int32_t word = 0;
    ASSERT_TRUE(mVStreamIO::Read(in, word));

    test_common::CerrCapture capture;
    EXPECT_FALSE(mVStreamIO::Refuse(in, "jaw record", "a vertex count"));
    EXPECT_TRUE(in.fail());
    // A reader further out that refuses the same stream adds no second line.
    EXPECT_FALSE(mVStreamIO::Refuse(in, "model body", "a complete model body"));
    EXPECT_EQ(capture.Text(),
              "/cases/a.mvd: refused jaw record at offset 4: expected a vertex count\n");
}

// A stream whose size was given is bounded by it without seeking to its end.
TEST(mVStreamIO, GivenSizeBoundsTheCount)
{
    std::istringstream in(std::string(64, 'x'));
    mVStreamIO::SetSource(in, nullptr, 40);
    in.seekg(8);
    EXPECT_EQ(mVStreamIO::RemainingBytes(in), 32);
    test_common::CerrCapture capture;
    EXPECT_TRUE(mVStreamIO::CountFits(in, 8, 4, "list"));
    EXPECT_FALSE(mVStreamIO::CountFits(in, 9, 4, "list"));
}

// A forged count on a stream that cannot tell its end allocates no more than what arrives.
TEST(mVStreamIO, ReadValuesGrowsWithTheBytesOfAPipe)
{
    std::string bytes(3 * sizeof(double), '\0');
    const double values[3] = {1.5, -2.0, 8.25};
    bytes.assign(reinterpret_cast<const char*>(values), sizeof values);
    PipeBuffer pipe(bytes);
    std::istream in(&pipe);
    std::vector<double> read;
    test_common::CerrCapture capture;
    EXPECT_FALSE(mVStreamIO::ReadValues(in, int64_t{1} << 40, read, "forged list"));
    EXPECT_LE(read.capacity(), static_cast<size_t>(mVStreamIO::UnvouchedReserve));
    EXPECT_NE(capture.Text().find("refused forged list"), std::string::npos);

    PipeBuffer again(bytes);
    std::istream whole(&again);
    ASSERT_TRUE(mVStreamIO::ReadValues(whole, 3, read, "list"));
    EXPECT_EQ(read, std::vector<double>(values, values + 3));
}
