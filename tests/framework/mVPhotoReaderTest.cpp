// The photo reader's work bound against the photos that cost the most for what they count:
// each is decoded or refused within the processor time the bound admits, measured by the
// reader itself on its thread. The files are generated within the byte bound of a photo.
#include "framework/src/mVPhotoReader.h"

#include "PhotoFixtures.h"
#include "common/ScopedVariable.h"

#include <QBuffer>
#include <QIODevice>
#include <QImage>
#include <QScopeGuard>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <utility>

namespace
{
using namespace test_framework;

constexpr int kMaxPhotoBytes = 32 * 1024 * 1024;

QImage ReadBytes(QByteArray bytes, QString& refusal, mVPhotoReader::Cost& cost,
                 const mVPhotoReader::Limits& limits = mVPhotoReader::Limits())
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return mVPhotoReader::Read(buffer, refusal, nullptr, &cost, limits);
}

struct CostlyPhoto
{
    const char* name;
    QByteArray (*make)();
    bool decoded;
};

void PrintTo(const CostlyPhoto& c, std::ostream* os)
{
    *os << c.name;
}

class CostliestPhotoTest : public ::testing::TestWithParam<CostlyPhoto>
{
protected:
    // A photo the bounds admit takes about 2 s of processor time here at the most (1 s of work,
    // the first touch of up to 200 MB of coefficients, the output): room for a busy machine
    // (and the sanitizers' slower allocations), and still far below the reader's own limit.
#ifdef __SANITIZE_ADDRESS__
    static constexpr double kMostMs = 9000;
#else
    static constexpr double kMostMs = 6000;
#endif
};

TEST_P(CostliestPhotoTest, EndsWithinTheWorkTheBoundAdmits)
{
    const QByteArray bytes = GetParam().make();
    ASSERT_LE(bytes.size(), kMaxPhotoBytes);
    QString refusal;
    mVPhotoReader::Cost cost;
    const QImage image = ReadBytes(bytes, refusal, cost);
    EXPECT_EQ(!image.isNull(), GetParam().decoded) << qPrintable(refusal);
    if (image.isNull())
    {
        EXPECT_TRUE(refusal.contains(QLatin1String("block scans"))) << qPrintable(refusal);
    }
    EXPECT_LT(cost.processorMs, kMostMs) << cost.blockScans << " block scans";
}

// Restart intervals of nothing but their markers, with one Huffman code of 16 bits (libjpeg
// decodes every block from zero bits, a symbol a coefficient), progressive and baseline, in
// grey and colour, at the side bound; and refinement scans walking every position of every
// block, the most the bound admits.
INSTANTIATE_TEST_SUITE_P(
    Kinds, CostliestPhotoTest,
    ::testing::Values(
        CostlyPhoto{"EmptyIntervalsProgressiveGrey",
                    [] { return EmptyIntervalsJpeg(10000, 1, true, 9); }, false},
        CostlyPhoto{"EmptyIntervalsProgressiveColour",
                    [] { return EmptyIntervalsJpeg(10000, 3, true, 9, 2); }, false},
        CostlyPhoto{"EmptyIntervalsBaselineGrey",
                    [] { return EmptyIntervalsJpeg(10000, 1, false, 0); }, false},
        CostlyPhoto{"EmptyIntervalsBaselineColour",
                    [] { return EmptyIntervalsJpeg(10000, 3, false, 0, 2); }, false},
        CostlyPhoto{"EmptyIntervalsBaselineCmyk",
                    [] { return EmptyIntervalsJpeg(10000, 4, false, 0); }, false},
        CostlyPhoto{"RefinementScansAtTheBound",
                    [] { return RefinementScansJpeg(10000, kAdmittedRefinementScans); }, true},
        CostlyPhoto{"RefinementScansPastTheBound",
                    [] { return RefinementScansJpeg(10000, kAdmittedRefinementScans + 1); }, false},
        // A photo with a few intervals lost (damaged on the way) still shows.
        CostlyPhoto{"EmptyIntervalsOfASmallPhoto",
                    [] { return EmptyIntervalsJpeg(256, 3, false, 0, 2); }, true}),
    [](const ::testing::TestParamInfo<CostlyPhoto>& info) { return std::string(info.param.name); });

// A one-scan photo is decoded in its output pass: each of its blocks counts once there, as a
// buffered photo's count in its scans. Qt writes baseline JPEGs with the colour halved both
// ways, six blocks to each 16 x 16 pixels.
TEST(mVPhotoReaderTest, OneScanPhotoCountsEveryBlock)
{
    QImage pattern(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y)
        for (int x = 0; x < pattern.width(); ++x)
            pattern.setPixel(x, y, qRgb(4 * x, 5 * y, (x * y) % 256));
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(pattern.save(&buffer, "JPG"));
    }
    QString refusal;
    mVPhotoReader::Cost cost;
    EXPECT_EQ(ReadBytes(jpeg, refusal, cost).size(), pattern.size());
    EXPECT_EQ(cost.blockScans, (64 / 16) * (48 / 16) * 6);
}

// A PNG whose first row comes after a million empty deflate blocks: libpng inflates them all
// within its first row, seconds of work for no pixel. The reader gives it up within half a
// second of a call-off, and refuses it at its time limit, while that row is still being read.
TEST(mVPhotoReaderTest, StreamBeforeTheFirstRowIsWatched)
{
    {
        // A well-formed stream: with a few such blocks the photo decodes.
        QString refusal;
        mVPhotoReader::Cost cost;
        EXPECT_EQ(ReadBytes(PngOfEmptyDeflateBlocks(64, 19), refusal, cost).size(), QSize(64, 64))
            << qPrintable(refusal);
    }
    const QByteArray png = PngOfEmptyDeflateBlocks(64, 1'000'000);
    ASSERT_LE(png.size(), kMaxPhotoBytes);
    constexpr double kLatestMs = 500;
    {
        std::atomic<bool> abandon{false};
        std::chrono::steady_clock::time_point calledOff;
        std::thread caller(
            [&]
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                calledOff = std::chrono::steady_clock::now();
                abandon = true;
            });
        QByteArray bytes = png;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QString refusal;
        const QImage image = mVPhotoReader::Read(buffer, refusal, &abandon);
        const auto ended = std::chrono::steady_clock::now();
        caller.join();
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(refusal, QStringLiteral("its decoding was called off"));
        const double afterCallOffMs =
            std::chrono::duration<double, std::milli>(ended - calledOff).count();
        EXPECT_LT(afterCallOffMs, kLatestMs);
    }
    {
        QString refusal;
        mVPhotoReader::Cost cost;
        const QImage image = [&]
        {
            const test_common::ScopedVariable deadline("MOLVEX_PHOTO_DEADLINE_CAP_MS", "100");
            return ReadBytes(png, refusal, cost);
        }();
        EXPECT_TRUE(image.isNull());
        EXPECT_EQ(refusal, QStringLiteral("it takes longer than 100 ms to decode"));
        EXPECT_LT(cost.processorMs, 100 + kLatestMs);
    }
}

// A photo's bytes up to the end of its first scan's header, and then nothing until it is let
// go: every read waits there, as a slow disk would keep it. A JPEG decoding from it holds its
// share of the coefficient budget meanwhile, for it takes it after the header.
class HeldPhoto : public QIODevice
{
public:
    explicit HeldPhoto(QByteArray bytes) : m_bytes(std::move(bytes)), m_heldAt(FirstScanEnd())
    {
        // Unbuffered: each read of the reader asks the bytes here, none is read ahead.
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    bool isSequential() const override { return true; }

    // Whether the bytes up to the hold have been read, and whether a read waits there, waiting
    // for it up to limit.
    bool WaitUntilHeaderRead(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_served == m_heldAt; });
    }
    bool WaitUntilHeld(std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, limit, [this] { return m_holding; });
    }
    void LetGo()
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_letGo = true;
        m_changed.notify_all();
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        if (m_served == m_heldAt && !m_letGo)
        {
            m_holding = true;
            m_changed.notify_all();
            m_changed.wait(lock, [this] { return m_letGo; });
        }
        const qint64 end = m_letGo ? m_bytes.size() : m_heldAt;
        const qint64 count = std::min(maxSize, end - m_served);
        std::memcpy(data, m_bytes.constData() + m_served, size_t(count));
        m_served += count;
        m_changed.notify_all();
        return count;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    // The offset after the first start-of-scan segment (its marker, then its length).
    qint64 FirstScanEnd() const
    {
        const int marker = m_bytes.indexOf("\xFF\xDA");
        const auto byte = [this](int at) { return int(uchar(m_bytes.at(at))); };
        return marker < 0 ? m_bytes.size()
                          : marker + 2 + (byte(marker + 2) << 8 | byte(marker + 3));
    }

    const QByteArray m_bytes;
    const qint64 m_heldAt;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_served = 0;
    bool m_holding = false;
    bool m_letGo = false;
};

// Photos decoding at once share the coefficient budget; one that waits for its share, called
// off, stops waiting at once: it neither waits for the photo that holds the budget nor takes
// buffers of its own, which a closing window would otherwise wait for, photo after photo.
TEST(mVPhotoReaderTest, PhotoWaitingForTheBudgetIsCalledOffAtOnce)
{
    // Two photos that each need more than half of the budget: 10,000 x 10,000 progressive.
    const QByteArray photo = RefinementScansJpeg(10000, kAdmittedRefinementScans);
    // Far above a wait of milliseconds; a wait for the photo that holds the budget never ends.
    constexpr std::chrono::seconds kLimit(60);
    struct Decoding
    {
        explicit Decoding(const QByteArray& bytes) : device(bytes) {}
        void Start()
        {
            result = std::async(std::launch::async,
                                [this] { return mVPhotoReader::Read(device, refusal, &abandon); });
        }
        HeldPhoto device;
        std::atomic<bool> abandon{false};
        QString refusal;
        std::future<QImage> result;
    };
    Decoding holding(photo);
    Decoding waiting(photo);
    // Whatever failed, both are called off and let go before their results are waited for.
    const auto unwind = qScopeGuard(
        [&]
        {
            for (Decoding* decoding : {&waiting, &holding})
            {
                decoding->abandon = true;
                decoding->device.LetGo();
            }
        });

    holding.Start();
    ASSERT_TRUE(holding.device.WaitUntilHeld(kLimit)) << "the first photo never reached its scans";
    // The second one waits for the budget once it has read its header.
    waiting.Start();
    ASSERT_TRUE(waiting.device.WaitUntilHeaderRead(kLimit))
        << "the second photo never read its header";
    waiting.abandon = true;
    ASSERT_EQ(waiting.result.wait_for(kLimit), std::future_status::ready)
        << "the photo waiting for the budget was not called off";
    EXPECT_TRUE(waiting.result.get().isNull());
    EXPECT_EQ(waiting.refusal, QStringLiteral("its decoding was called off"));

    // The first one, let go, is called off at its next progress check.
    holding.abandon = true;
    holding.device.LetGo();
    EXPECT_TRUE(holding.result.get().isNull());
    EXPECT_EQ(holding.refusal, QStringLiteral("its decoding was called off"));
}

mVPhotoReader::Limits Narrowed(qint64 pixels, int side, int coefficientMiB, qint64 blockScans)
{
    mVPhotoReader::Limits limits;
    limits.maxPixels = pixels;
    limits.maxSide = side;
    limits.coefficientMiB = coefficientMiB;
    limits.maxBlockScans = blockScans;
    return limits;
}

struct NarrowedPhoto
{
    const char* name;
    QByteArray (*make)();
    mVPhotoReader::Limits limits;
    const char* refusal;
    bool decodedUnderTheProgramsBounds;
};

void PrintTo(const NarrowedPhoto& c, std::ostream* os)
{
    *os << c.name;
}

class NarrowedLimitsTest : public ::testing::TestWithParam<NarrowedPhoto>
{
};

// A caller (a fuzz run) can narrow each bound and the photo is refused by it, saying so; a
// wider bound is the program's.
TEST_P(NarrowedLimitsTest, RefuseWhatTheProgramsBoundsAdmit)
{
    const QByteArray photo = GetParam().make();
    QString refusal;
    mVPhotoReader::Cost cost;
    EXPECT_TRUE(ReadBytes(photo, refusal, cost, GetParam().limits).isNull());
    EXPECT_TRUE(refusal.contains(QLatin1String(GetParam().refusal))) << qPrintable(refusal);
    EXPECT_EQ(!ReadBytes(photo, refusal, cost).isNull(), GetParam().decodedUnderTheProgramsBounds)
        << qPrintable(refusal);
}

using mVPhotoReader::kCoefficientMiB;
using mVPhotoReader::kMaxBlockScans;
using mVPhotoReader::kMaxPixels;
using mVPhotoReader::kMaxSide;
constexpr qint64 kMegapixel = 1024 * 1024;

INSTANTIATE_TEST_SUITE_P(
    Bounds, NarrowedLimitsTest,
    ::testing::Values(
        NarrowedPhoto{"pixelsOfAPng",
                      []
                      {
                          QImage image(1100, 1000, QImage::Format_RGB32);
                          image.fill(qRgb(10, 200, 30));
                          return PngOf(image);
                      },
                      Narrowed(kMegapixel, kMaxSide, kCoefficientMiB, kMaxBlockScans),
                      "more than 1048576 pixels", true},
        NarrowedPhoto{"side", [] { return ForgedJpeg(3000, 8, 1, false, 1); },
                      Narrowed(kMaxPixels, 2048, kCoefficientMiB, kMaxBlockScans),
                      "more than 2048 pixels on a side", true},
        // Decoded at half its size, 1,050 x 1,050 is still more.
        NarrowedPhoto{"pixelsOfAJpegAtHalfItsSize",
                      [] { return ForgedJpeg(2100, 2100, 1, false, 1); },
                      Narrowed(kMegapixel, kMaxSide, kCoefficientMiB, kMaxBlockScans),
                      "more than 1048576 pixels at half its size", true},
        // Progressive CMYK of 1,024 x 1,024: 8 MiB of coefficients.
        NarrowedPhoto{"coefficients", [] { return ForgedJpeg(1024, 1024, 4, true, 1); },
                      Narrowed(kMaxPixels, kMaxSide, 1, kMaxBlockScans), "bytes of coefficients",
                      true},
        // Ten DC scans of 16,384 blocks.
        NarrowedPhoto{"blockScans", [] { return ForgedJpeg(1024, 1024, 1, true, 10); },
                      Narrowed(kMaxPixels, kMaxSide, kCoefficientMiB, 100'000), "block scans",
                      true},
        NarrowedPhoto{"widerIsTheProgramsBound", [] { return ForgedJpeg(10001, 8, 1, false, 1); },
                      Narrowed(kMaxPixels, 2 * kMaxSide, kCoefficientMiB, kMaxBlockScans),
                      "more than 10000 pixels on a side", false}),
    [](const ::testing::TestParamInfo<NarrowedPhoto>& info)
    { return std::string(info.param.name); });
} // namespace
