// A case's eleven photos from a hostile server: the current case downloads them from the
// stand-in of the case server and decodes them six at once (mVCurrentCase::LoadCasePhoto).
// Each benchmark serves eleven photos of one kind:
//   progressive_cmyk  progressive CMYK JPEGs of 10,000 x 10,000 (800 MB of coefficients each)
//   baseline_40mp     baseline JPEGs of 8,000 x 5,000, decoded at their own size
//   baseline_12mp     ordinary photos: baseline JPEGs of 4,000 x 3,000 as Qt writes them
//   progressive_12mp  the same progressive at quality 92 with libjpeg's standard ten scans
//   scan_repeat       progressive JPEGs of 10,000 x 10,000 whose one scan comes 1,000 times
//   dc_scans_40mp     progressive JPEGs of 8,000 x 5,000 with 100 DC scans and 120 MB of
//                     coefficients (chroma halved both ways): 94 million block scans
//   refinement_scans  grey progressive JPEGs of 8,192 x 8,192 with 97 AC refinement scans of
//                     a few end-of-band runs each (10 KB)
//   restart_markers   grey progressive JPEGs of 5,000 x 5,000 restarted after every block,
//                     38 scans of nothing but restart markers (30 MB)
//   at_the_work_bound grey progressive JPEGs of 10,000 x 10,000 with as many refinement
//                     scans as the work bound admits: the costliest photos the bounds let
//                     through, decoded at half size
//   empty_intervals   baseline CMYK JPEGs of 10,000 x 10,000 restarted after every MCU, of
//                     nothing but restart markers, with Huffman codes of 16 bits (3.1 MB)
//   text_chunks       64 x 64 PNGs with 150 zTXt chunks of 7 MiB each once inflated (1 MB)
//   hidden_cmyk       progressive_cmyk with every segment hidden in an "FF 00" pseudo segment
//   hidden_scans      a grey progressive JPEG of 10,000 x 10,000 whose scan comes 10,000
//                     times, hidden the same way
//   inflating_tail    100 x 100 PNGs whose image stream carries 8,000 MiB of zeros after the
//                     rows (8 MB)
// Counters: maxrssMB, the process's peak resident size during the load (VmHWM, started again
// before it); perPhotoS, the mean time of a photo when the same eleven files are read as a
// local case folder, one after another; onePhotoS, one of the photos read alone through
// mVUtilityTool::LoadImageLocal (with its conversion for the kit). The result (which photos are
// decoded, at what size) is checked before the load is timed.
// BM_SamplePhotos reads the sample case's eleven photos as a local case folder, beside Qt's
// own readers (QImageReader) as the peer; every photo is checked to decode to Qt's pixels
// first. Runs on the offscreen platform; the warnings about refused photos are answered.
#include "framework/CaseStandIn.h"
#include "framework/PhotoFixtures.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVUtilityTool.h"
#include "kit/mVImage.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <vector>

namespace
{
[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "bench_photos: wrong result: %s\n", what);
    std::abort();
}

const char* const kPhotoFiles[] = {"FrontalRepose.jpg", "FrontalSmile.jpg", "Profile.jpg",
                                   "ProfileSmile.jpg",  "Upper.jpg",        "Lower.jpg",
                                   "Right.jpg",         "Anterior.jpg",     "Left.jpg",
                                   "Cephalometric.jpg", "Panoramic.jpg"};

// The stand-in serving the sample case, whose photos each benchmark replaces.
struct Server
{
    Server()
    {
        test_framework::StandInOptions options;
        options.token.clear();
        server = std::make_unique<test_framework::CaseStandIn>(scratch.path(), options);
        if (!server->IsRunning())
            Fail("the stand-in did not start");
        test_framework::SetApiRoot(server->Url());
    }
    QTemporaryDir scratch;
    std::unique_ptr<test_framework::CaseStandIn> server;
};

// Made by the first benchmark, gone before the application.
std::unique_ptr<Server> g_served;

Server& Served()
{
    if (!g_served)
        g_served = std::make_unique<Server>();
    return *g_served;
}

QImage Pattern(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
    {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgb(x * 7 + y, (x ^ y) & 0xFF, (x * y) >> 5);
    }
    return image;
}

QByteArray Baseline(int width, int height)
{
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!Pattern(width, height).save(&buffer, "JPG", 90))
        Fail("a baseline JPEG was not written");
    return jpeg;
}

struct Kind
{
    const char* name;
    QByteArray (*make)();
    QSize decoded; // empty: every photo is refused
};

QByteArray TextChunks()
{
    QImage small(64, 64, QImage::Format_RGB32);
    small.fill(Qt::gray);
    return test_framework::WithTextChunks(test_framework::PngOf(small), 150, 7 << 20);
}

const Kind kKinds[] = {
    {"progressive_cmyk", [] { return test_framework::ForgedJpeg(10000, 10000, 4, true, 1); }, {}},
    {"baseline_40mp", [] { return Baseline(8000, 5000); }, QSize(8000, 5000)},
    {"baseline_12mp", [] { return Baseline(4000, 3000); }, QSize(4000, 3000)},
    {"progressive_12mp",
     [] { return test_framework::ProgressiveJpegOf(Pattern(4000, 3000), false); },
     QSize(4000, 3000)},
    {"scan_repeat", [] { return test_framework::ForgedJpeg(10000, 10000, 1, true, 1000); }, {}},
    {"dc_scans_40mp", [] { return test_framework::ForgedJpeg(8000, 5000, 3, true, 100, 2); }, {}},
    {"refinement_scans", [] { return test_framework::RefinementScansJpeg(8192, 97); }, {}},
    {"restart_markers", [] { return test_framework::RestartMarkersJpeg(5000, 37); }, {}},
    {"at_the_work_bound",
     [] {
         return test_framework::RefinementScansJpeg(10000,
                                                    test_framework::kAdmittedRefinementScans);
     },
     QSize(5000, 5000)},
    {"empty_intervals", [] { return test_framework::EmptyIntervalsJpeg(10000, 4, false, 0); }, {}},
    {"text_chunks", TextChunks, QSize(64, 64)},
    {"hidden_cmyk",
     []
     {
         return test_framework::HiddenInPseudoSegments(
             test_framework::ForgedJpeg(10000, 10000, 4, true, 1));
     },
     {}},
    {"hidden_scans",
     []
     {
         return test_framework::HiddenInPseudoSegments(
             test_framework::ForgedJpeg(10000, 10000, 1, true, 10000));
     },
     {}},
    {"inflating_tail", [] { return test_framework::PngWithInflatingTail(100, 8000); },
     QSize(100, 100)},
};

void CheckPhotos(const Kind& kind)
{
    const auto& photos = mVCurrentCase::GetInstance()->GetPhoto();
    if (photos.size() != 11)
        Fail("not every photo arrived");
    for (const QPixmap* photo : photos)
    {
        if (kind.decoded.isEmpty() ? !photo->isNull() : photo->size() != kind.decoded)
            Fail(kind.decoded.isEmpty() ? "a photo was decoded" : "a photo is of another size");
    }
}

void BM_HostilePhotos(benchmark::State& state)
{
    const Kind& kind = kKinds[state.range(0)];
    const QString folder = Served().server->CaseFolder();
    const QByteArray bytes = kind.make();
    for (const char* name : kPhotoFiles)
    {
        QFile file(folder + '/' + name);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(bytes) != bytes.size())
            Fail("a photo was not written");
    }
    mVCurrentCase* current = mVCurrentCase::GetInstance();
    current->Reset();
    current->SetCaseNo(QString::number(test_framework::kSampleCaseId));
    current->LoadCasePhoto();
    CheckPhotos(kind);
    current->Reset();

    double peakMB = 0;
    for (auto _ : state)
    {
        if (!test_framework::ResetPeakRss())
            Fail("the peak resident size cannot be started again");
        current->SetCaseNo(QString::number(test_framework::kSampleCaseId));
        current->LoadCasePhoto();
        state.PauseTiming();
        peakMB = std::max(peakMB, double(test_framework::StatusKiB("VmHWM")) / 1024.0);
        current->Reset();
        state.ResumeTiming();
    }
    const auto start = std::chrono::steady_clock::now();
    const std::unique_ptr<mVImage> one =
        mVUtilityTool::LoadImageLocal(folder + QStringLiteral("/Profile.jpg"));
    const double oneSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if ((one != nullptr) != !kind.decoded.isEmpty())
        Fail("the photo read alone is not what the case showed");
    // The same eleven files as a local case folder, decoded one after another.
    const auto folderStart = std::chrono::steady_clock::now();
    current->SetCaseRoot(folder);
    current->LoadCasePhoto();
    const double perPhotoSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - folderStart).count() / 11;
    CheckPhotos(kind);
    current->Reset();
    state.counters["maxrssMB"] = peakMB;
    state.counters["perPhotoS"] = perPhotoSeconds;
    state.counters["onePhotoS"] = oneSeconds;
    state.counters["photoMB"] = double(bytes.size()) / 1e6;
    state.SetLabel(std::string("eleven hostile photos: ") + kind.name + "|ours");
}
BENCHMARK(BM_HostilePhotos)
    ->DenseRange(0, int(std::size(kKinds)) - 1)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// A stand-in of its own, whose sample photos no benchmark replaces; gone before the
// application.
std::unique_ptr<Server> g_sample;

QString SampleFolder()
{
    if (!g_sample)
        g_sample = std::make_unique<Server>();
    return g_sample->server->CaseFolder();
}

// Through Qt's readers, as photos were read before: one after another into pixmaps.
std::vector<QPixmap> ReadThroughQt(const QString& folder)
{
    std::vector<QPixmap> photos;
    for (const char* name : kPhotoFiles)
    {
        QImageReader reader(folder + '/' + name);
        photos.push_back(QPixmap::fromImage(reader.read()));
    }
    return photos;
}

void BM_SamplePhotos(benchmark::State& state)
{
    const bool ours = state.range(0) == 0;
    const QString folder = SampleFolder();
    mVCurrentCase* current = mVCurrentCase::GetInstance();
    current->Reset();
    current->SetCaseRoot(folder);
    if (!current->LoadCasePhoto())
        Fail("a sample photo did not load");
    const std::vector<QPixmap> peer = ReadThroughQt(folder);
    for (int type = mV::FrontalRepose; type <= mV::Panoramic; ++type)
    {
        const QImage mine = current->GetPhoto(static_cast<mV::CaseImageType>(type))
                                ->toImage()
                                .convertToFormat(QImage::Format_RGB32);
        if (mine != peer[size_t(type - 1)].toImage().convertToFormat(QImage::Format_RGB32))
            Fail("a sample photo decodes to other pixels than through Qt");
    }
    current->Reset();
    for (auto _ : state)
    {
        if (ours)
        {
            current->SetCaseRoot(folder);
            current->LoadCasePhoto();
            state.PauseTiming();
            current->Reset();
            state.ResumeTiming();
        }
        else
            benchmark::DoNotOptimize(ReadThroughQt(folder));
    }
    state.SetLabel(std::string("eleven sample photos from a case folder|") +
                   (ours ? "ours" : "Qt QImageReader"));
}
BENCHMARK(BM_SamplePhotos)->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Refused photos are reported in a message box: answered at once.
    QTimer answer;
    QObject::connect(&answer, &QTimer::timeout,
                     []
                     {
                         if (QWidget* modal = QApplication::activeModalWidget())
                             modal->close();
                     });
    answer.start(10);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mVCurrentCase::GetInstance()->Reset();
    g_served.reset();
    g_sample.reset();
    return 0;
}
