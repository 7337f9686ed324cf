// The current case: the local case folder's names and paths, photos from the folder and from
// the stand-in server (each told by its colour code), photos under one file name, hostile
// photo addresses and photos above the pixel budget, and the gallery's thumbnails and clicks.
#include "framework/mVCurrentCase.h"

#include "CaseStandIn.h"
#include "PhotoCodes.h"
#include "PhotoFixtures.h"
#include "common/CurrentCaseFields.h"
#include "common/FifoWatchdog.h"
#include "common/ScopedVariable.h"
#include "common/ScratchDir.h"
#include "common/SmallDisk.h"
#include "common/TemporaryFolderAt.h"
#include "common/fwTestHelpers.h"
#include "framework/mVCaseImageGallery.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVRestfulRecords.h"
#include "kit/mVImage.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <utility>

using namespace test_framework;

namespace
{
mVCurrentCase& Case()
{
    return *mVCurrentCase::GetInstance();
}

// The recipe's photo addresses under the server's keys, "photo1" to "photo11".
QMap<QString, QString> PhotosByServerKey(const stRecipeEntity& recipe)
{
    const QString fields[] = {recipe.photo1, recipe.photo2,  recipe.photo3, recipe.photo4,
                              recipe.photo5, recipe.photo6,  recipe.photo7, recipe.photo8,
                              recipe.photo9, recipe.photo10, recipe.photo11};
    QMap<QString, QString> photos;
    for (int key = 1; key <= 11; ++key)
        photos.insert(QStringLiteral("photo%1").arg(key), fields[key - 1]);
    return photos;
}

class CurrentCaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Case().Reset();
        Case().SetPatientNo({});
        Case().SetPatientName({});
        Case().SetCaseNo({});
    }
    void TearDown() override { Case().Reset(); }
};

// --- names and paths ----------------------------------------------------------------------

TEST_F(CurrentCaseTest, CaseRootSplitsTheParentAtItsLastHyphen)
{
    Case().SetCaseRoot(QStringLiteral("/cases/P123-Anna-Maria/C7"));
    EXPECT_EQ(Case().GetCaseNo(), "C7");
    EXPECT_EQ(Case().GetPatientNo(), "P123-Anna");
    EXPECT_EQ(Case().GetPatientName(), "Maria");
    EXPECT_EQ(Case().GetModelPathName(), "/cases/P123-Anna-Maria/C7/P123-Anna-C7.mvd");
    EXPECT_EQ(Case().GetMeasurePathName(), "/cases/P123-Anna-Maria/C7/P123-Anna-C7.mvm");
    EXPECT_EQ(Case().GetFaceModelPathName(), "/cases/P123-Anna-Maria/C7/scan_face.ply");
    EXPECT_EQ(Case().GetRawSTLPathName(true), "/cases/P123-Anna-Maria/C7/raw_upperJaw.stl");
    EXPECT_EQ(Case().GetRawSTLPathName(false), "/cases/P123-Anna-Maria/C7/raw_lowerJaw.stl");
    EXPECT_EQ(Case().GetRefinedSTLPathName(true), "/cases/P123-Anna-Maria/C7/upperJaw.stl");
    EXPECT_EQ(Case().GetRefinedSTLPathName(false), "/cases/P123-Anna-Maria/C7/lowerJaw.stl");
    EXPECT_EQ(Case().GetPhotoPathName(mV::ProfileSmile),
              "/cases/P123-Anna-Maria/C7/ProfileSmile.jpg");
    EXPECT_EQ(Case().GetPhotoPathName(static_cast<mV::CaseImageType>(0)),
              "/cases/P123-Anna-Maria/C7/");
    EXPECT_EQ(Case().GetPhotoPathName(static_cast<mV::CaseImageType>(12)),
              "/cases/P123-Anna-Maria/C7/");
    EXPECT_TRUE(Case().IsSameCase("P123-Anna", "C7"));
    EXPECT_FALSE(Case().IsSameCase("p123-anna", "C7"));
}

TEST_F(CurrentCaseTest, ParentWithoutHyphenWarnsOnceAndKeepsTheNames)
{
    Case().SetPatientNo(QStringLiteral("P1"));
    Case().SetPatientName(QStringLiteral("Li"));
    ModalAnswerer answer({PressButton(QMessageBox::Ok)});
    Case().SetCaseRoot(QStringLiteral("/cases/plain/C9"));
    EXPECT_EQ(answer.Texts(), QStringList{QString::fromUtf8("确认文件夹名称: 病例编号-患者姓名")});
    EXPECT_EQ(Case().GetCaseNo(), "C9");
    EXPECT_EQ(Case().GetPatientNo(), "P1");
    EXPECT_EQ(Case().GetPatientName(), "Li");
    EXPECT_EQ(Case().GetCaseRoot().path(), "/cases/plain/C9");
}

TEST_F(CurrentCaseTest, TrackButtonNeedsBothAddresses)
{
    Case().SetJawLowerTrackUrl(QStringLiteral("a"));
    Case().SetJawUpperUrl({});
    EXPECT_FALSE(Case().IsShowTrackBtn());
    Case().SetJawUpperUrl(QStringLiteral("b"));
    EXPECT_TRUE(Case().IsShowTrackBtn());
    Case().SetJawLowerTrackUrl({});
    EXPECT_FALSE(Case().IsShowTrackBtn());
}

// --- photos -----------------------------------------------------------------------------

class CasePhotosTest : public CurrentCaseTest
{
protected:
    static void SetUpTestSuite()
    {
        s_scratch = std::make_unique<test_common::ScratchDir>();
        s_server = std::make_unique<CaseStandIn>(QString::fromStdString(s_scratch->File("sample")),
                                                 StandInOptions{QString(), {}, {}, false, {}, {}});
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_scratch.reset();
    }
    void SetUp() override
    {
        CurrentCaseTest::SetUp();
        ASSERT_TRUE(s_server->IsRunning());
        s_server->Reset();
        SetApiRoot(s_server->Url());
    }

    static void ExpectEveryPhotoShowsItsKind(int expectedCount)
    {
        const auto& photos = Case().GetPhoto();
        ASSERT_EQ(photos.size(), expectedCount);
        for (auto it = photos.cbegin(); it != photos.cend(); ++it)
            EXPECT_EQ(PhotoKindOf(it.value()->toImage()), it.key()) << "kind " << it.key();
    }

    static std::unique_ptr<test_common::ScratchDir> s_scratch;
    static std::unique_ptr<CaseStandIn> s_server;
};
std::unique_ptr<test_common::ScratchDir> CasePhotosTest::s_scratch;
std::unique_ptr<CaseStandIn> CasePhotosTest::s_server;

TEST_F(CasePhotosTest, OfflineLoadsTheElevenNamesOfTheCaseFolder)
{
    Case().SetCaseRoot(s_server->CaseFolder());
    ASSERT_TRUE(Case().LoadCasePhoto());
    ExpectEveryPhotoShowsItsKind(11);
    std::unique_ptr<mVImage> image(Case().LoadCaseImage(mV::Cephalometric));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->Width(), Case().GetPhoto(mV::Cephalometric)->width());
    EXPECT_EQ(image->Height(), Case().GetPhoto(mV::Cephalometric)->height());
}

TEST_F(CasePhotosTest, OfflineWithOnePhotoMissingLoadsTheOtherTen)
{
    test_common::ScratchDir scratch;
    const QString folder = QString::fromStdString(scratch.File("P9-Ten/C1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QDir source(s_server->CaseFolder());
    for (const QString& name : source.entryList({QStringLiteral("*.jpg")}, QDir::Files))
    {
        if (name != QLatin1String("Left.jpg"))
        {
            ASSERT_TRUE(QFile::copy(source.filePath(name), folder + '/' + name));
        }
    }
    Case().SetCaseRoot(folder);
    EXPECT_FALSE(Case().LoadCasePhoto());
    ExpectEveryPhotoShowsItsKind(10);
    EXPECT_EQ(Case().GetPhoto(mV::Left), nullptr);
    EXPECT_EQ(Case().LoadCaseImage(mV::Left), nullptr);
}

// Anything but a regular file under a photo's name is a refused photo, never opened: a FIFO's
// open would wait for a writer for ever, a folder's or a device's read gives no photo. The
// other ten show.
TEST_F(CasePhotosTest, NoRegularFileUnderAPhotoNameIsRefusedUnopened)
{
    struct NotAFile
    {
        const char* name;
        std::function<bool(const QString&)> make;
    };
    std::unique_ptr<test_common::FifoWatchdog> fifo;
    const NotAFile cases[] = {
        {"Fifo",
         [&fifo](const QString& path)
         {
             fifo =
                 std::make_unique<test_common::FifoWatchdog>(QFile::encodeName(path).toStdString());
             return fifo->Made();
         }},
        {"Folder", [](const QString& path) { return QDir().mkpath(path); }},
        {"Device",
         [](const QString& path) { return QFile::link(QStringLiteral("/dev/zero"), path); }},
    };
    for (const NotAFile& c : cases)
    {
        SCOPED_TRACE(c.name);
        test_common::ScratchDir scratch;
        const QString folder = QString::fromStdString(scratch.File("P9-Fifo/C1"));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QDir source(s_server->CaseFolder());
        for (const QString& name : source.entryList({QStringLiteral("*.jpg")}, QDir::Files))
        {
            if (name != QLatin1String("Profile.jpg"))
            {
                ASSERT_TRUE(QFile::copy(source.filePath(name), folder + '/' + name));
            }
        }
        ASSERT_TRUE(c.make(folder + QStringLiteral("/Profile.jpg")));
        Case().Reset();
        Case().SetCaseRoot(folder);
        ModalAnswerer answers({PressButton(QMessageBox::Ok)});
        Case().LoadCasePhoto();
        if (fifo)
        {
            EXPECT_FALSE(std::exchange(fifo, nullptr)->Stop()) << "the FIFO was opened";
        }
        EXPECT_EQ(answers.Texts(),
                  QStringList{QStringLiteral("病例照片无法读取\nProfile.jpg：文件无法读取")});
        ASSERT_EQ(Case().GetPhoto().size(), 11);
        EXPECT_TRUE(Case().GetPhoto(mV::Profile)->isNull());
        for (auto it = Case().GetPhoto().cbegin(); it != Case().GetPhoto().cend(); ++it)
        {
            if (it.key() != mV::Profile)
            {
                EXPECT_EQ(PhotoKindOf(it.value()->toImage()), it.key()) << "kind " << it.key();
            }
        }
    }
}

TEST_F(CasePhotosTest, OnlineDownloadsEveryPhotoOfTheServerCase)
{
    Case().SetCaseNo(QString::number(kSampleCaseId));
    ASSERT_TRUE(Case().LoadCasePhoto());
    ExpectEveryPhotoShowsItsKind(11);
    // A second load replaces every pixmap (the sanitizer build sees the old ones go).
    ASSERT_TRUE(Case().LoadCasePhoto());
    ExpectEveryPhotoShowsItsKind(11);
}

// A snapshot gives the record back whole after it turned to another case: every field, the
// folder, the online flag and every photo (the photos it held meanwhile are deleted).
TEST_F(CasePhotosTest, RestoreGivesBackEverythingTheSnapshotHeld)
{
    const auto setAll = [](const char* prefix)
    {
        int i = 0;
        for (const test_common::CurrentCaseField& field : test_common::kCurrentCaseFields)
            (Case().*field.set)(QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i++));
    };
    Case().SetCaseRoot(s_server->CaseFolder());
    ASSERT_TRUE(Case().LoadCasePhoto());
    setAll("kept");
    const QString root = Case().GetCaseRoot().path();
    const mVCurrentCase::Snapshot snapshot = Case().MakeSnapshot();

    // Another case, whose one photo shows another kind.
    test_common::ScratchDir scratch;
    const QString other = QString::fromStdString(scratch.File("P2-Other/C2"));
    ASSERT_TRUE(QDir().mkpath(other));
    ASSERT_TRUE(QFile::copy(s_server->CaseFolder() + QStringLiteral("/Left.jpg"),
                            other + QStringLiteral("/FrontalRepose.jpg")));
    Case().Reset();
    Case().SetCaseRoot(other);
    EXPECT_FALSE(Case().LoadCasePhoto());
    ASSERT_EQ(Case().GetPhoto().size(), 1);
    setAll("replaced");
    Case().SetFromOnline(true);
    Case().Restore(snapshot);

    int i = 0;
    for (const test_common::CurrentCaseField& field : test_common::kCurrentCaseFields)
        EXPECT_EQ((Case().*field.get)(), QStringLiteral("kept %1").arg(i++));
    EXPECT_EQ(Case().GetCaseRoot().path(), root);
    EXPECT_FALSE(Case().IsFromOnline());
    ExpectEveryPhotoShowsItsKind(11);
}

// Downloaded photos the reader refuses are named by their kinds, one line each, in the order
// of the kinds; the others show.
TEST_F(CasePhotosTest, RefusedDownloadsAreNamedByTheirKinds)
{
    s_server->CannedBytes(QStringLiteral("/photo/broken.jpg"), "not a photo", 200,
                          QStringLiteral("image/jpeg"));
    const stCaseRawData raw =
        mVRestfulApi::GetInstance()->LoadCaseRawData(QString::number(kSampleCaseId));
    QMap<QString, QString> photos = PhotosByServerKey(raw.recipe);
    // The profile and the upper occlusal photo, by the server's keys.
    photos.insert(QStringLiteral("photo1"), s_server->Url(QStringLiteral("/photo/broken.jpg")));
    photos.insert(QStringLiteral("photo4"), s_server->Url(QStringLiteral("/photo/broken.jpg")));
    ModalAnswerer answers({PressButton(QMessageBox::Ok), PressButton(QMessageBox::Ok)});
    Case().SetMonitorPhotos(photos);

    EXPECT_EQ(answers.Texts(),
              QStringList{QString::fromUtf8("病例照片无法读取\nProfile.jpg：照片已损坏或过大\n"
                                            "Upper.jpg：照片已损坏或过大")})
        << answers.Texts().join('|').toStdString();
    ASSERT_EQ(Case().GetPhoto().size(), 11);
    for (auto it = Case().GetPhoto().cbegin(); it != Case().GetPhoto().cend(); ++it)
    {
        if (it.key() == mV::Profile || it.key() == mV::Upper)
        {
            EXPECT_TRUE(it.value()->isNull()) << "kind " << it.key();
        }
        else
        {
            EXPECT_EQ(PhotoKindOf(it.value()->toImage()), it.key()) << "kind " << it.key();
        }
    }
}

// Photos the disk has no room for are dropped with one warning that names the full disk, not
// one per photo.
TEST_F(CasePhotosTest, PhotosOnAFullDiskWarnOnceNamingIt)
{
    // One page: the eleven photos do not fit.
    const test_common::SmallDisk disk(4096);
    if (disk.Path().empty())
        GTEST_SKIP() << "a small disk of our own needs root";
    Case().SetCaseNo(QString::number(kSampleCaseId));
    ModalAnswerer answers({PressButton(QMessageBox::Ok), PressButton(QMessageBox::Ok)});
    {
        const test_common::TemporaryFolderAt temporary(QString::fromStdString(disk.Path()));
        EXPECT_FALSE(Case().LoadCasePhoto());
    }
    EXPECT_EQ(answers.Texts(), QStringList{QString::fromUtf8("病例照片下载失败\n磁盘已满")});
    EXPECT_LT(Case().GetPhoto().size(), 11);
}

// A photo list the server does not give changes nothing, but is told: the case is not taken
// for one without photos.
TEST_F(CasePhotosTest, FailedPhotoQueryChangesNothingButIsTold)
{
    Case().SetCaseNo(QString::number(kSampleCaseId));
    ASSERT_TRUE(Case().LoadCasePhoto());
    Case().SetCaseNo(QStringLiteral("999"));
    ModalAnswerer answers({PressButton(QMessageBox::Ok), PressButton(QMessageBox::Ok)});
    EXPECT_FALSE(Case().LoadCasePhoto());
    EXPECT_EQ(answers.Texts(), QStringList{QString::fromUtf8("病例照片获取失败")})
        << answers.Texts().join('|').toStdString();
    ExpectEveryPhotoShowsItsKind(11);
}

TEST_F(CasePhotosTest, RawRecordWithoutPhoto11LeavesProfileSmileOutOfTheGallery)
{
    stCaseRawData raw =
        mVRestfulApi::GetInstance()->LoadCaseRawData(QString::number(kSampleCaseId));
    ASSERT_FALSE(raw.recipe.photo11.isEmpty());
    raw.recipe.photo11.clear();
    EXPECT_FALSE(Case().LoadCasePhotoFromRaw(raw));
    ExpectEveryPhotoShowsItsKind(10);
    EXPECT_EQ(Case().GetPhoto(mV::ProfileSmile), nullptr);

    mVCaseImageGallery gallery;
    const QMap<mV::CaseImageType, QPixmap*> photos = gallery.LoadCasePhotoFromRaw(raw);
    EXPECT_EQ(photos.size(), 10);
    EXPECT_FALSE(photos.contains(mV::ProfileSmile));
    EXPECT_EQ(gallery.findChildren<QLabel*>().size(), 10);
    qDeleteAll(photos);
}

TEST_F(CasePhotosTest, MonitorPhotosTakeTheServerKeys)
{
    const stCaseRawData raw =
        mVRestfulApi::GetInstance()->LoadCaseRawData(QString::number(kSampleCaseId));
    Case().SetMonitorPhotos({{QStringLiteral("photo1"), raw.recipe.photo1},
                             {QStringLiteral("photo9"), raw.recipe.photo9}});
    ExpectEveryPhotoShowsItsKind(2);
    EXPECT_NE(Case().GetPhoto(mV::Profile), nullptr);
    EXPECT_NE(Case().GetPhoto(mV::Cephalometric), nullptr);
}

// Such an address is a reply that names no photo: each is named as one in a single warning.
TEST_F(CasePhotosTest, AddressesWhoseFileNameLeavesTheFolderAreNotFetched)
{
    const QString base = s_server->Url(QStringLiteral("/dl/x/"));
    ModalAnswerer answers({PressButton(QMessageBox::Ok), PressButton(QMessageBox::Ok)});
    Case().SetMonitorPhotos({{QStringLiteral("photo1"), base + QStringLiteral("%2E%2E")},
                             {QStringLiteral("photo2"), base + QStringLiteral("a%5C..%5Cb.jpg")},
                             {QStringLiteral("photo3"), base + QStringLiteral("a%00b.jpg")},
                             {QStringLiteral("photo4"), base}});
    EXPECT_TRUE(Case().GetPhoto().isEmpty());
    EXPECT_TRUE(s_server->Requests().isEmpty());
    EXPECT_EQ(answers.Texts(),
              QStringList{QString::fromUtf8(
                  "病例照片下载失败\nFrontalRepose.jpg：服务器的回复无法识别\n"
                  "FrontalSmile.jpg：服务器的回复无法识别\n"
                  "Profile.jpg：服务器的回复无法识别\nUpper.jpg：服务器的回复无法识别")})
        << answers.Texts().join('|').toStdString();
}

// The server may keep each photo in a folder of its own under one file name: every kind
// keeps its own picture, in the record, in the gallery's downloads and in its thumbnails.
TEST_F(CasePhotosTest, PhotosUnderOneFileNameKeepTheirOwnPictures)
{
    SetApiRoot(s_server->Url(QStringLiteral("/mode/photofolders")));
    Case().SetCaseNo(QString::number(kSampleCaseId));
    ASSERT_TRUE(Case().LoadCasePhoto());
    ExpectEveryPhotoShowsItsKind(11);
    mVCaseImageGallery fromRecord;
    fromRecord.Initialize();

    const stCaseRawData raw =
        mVRestfulApi::GetInstance()->LoadCaseRawData(QString::number(kSampleCaseId));
    mVCaseImageGallery downloading;
    const QMap<mV::CaseImageType, QPixmap*> photos = downloading.LoadCasePhotoFromRaw(raw);
    ASSERT_EQ(photos.size(), 11);
    for (auto it = photos.cbegin(); it != photos.cend(); ++it)
        EXPECT_EQ(PhotoKindOf(it.value()->toImage()), it.key()) << "kind " << it.key();
    qDeleteAll(photos);

    // A thumbnail is at least a quarter of its photo's size.
    for (const mVCaseImageGallery* gallery : {&fromRecord, &downloading})
    {
        const auto labels = gallery->findChildren<QLabel*>();
        ASSERT_EQ(labels.size(), 11);
        for (const QLabel* label : labels)
            EXPECT_EQ(PhotoKindOf(label->pixmap(Qt::ReturnByValue).toImage(), 0.25),
                      label->objectName().toInt());
    }
    int sameName = 0;
    for (const QJsonValue& request : s_server->Requests())
        sameName += request.toObject().value("path").toString().endsWith("/image.jpg");
    EXPECT_EQ(sameName, 22);
}

// A photo above the budget of 40 million pixels: a JPEG is decoded at half size, another
// format is refused before decoding; so are photos in another container than JPEG or PNG,
// JPEGs whose decoding would cost more memory or work than the photo bounds allow and files
// above the byte bound. Progressive photos as cameras' sizes come, up to 61 megapixels, are
// decoded. The case's other photos show all the same.
enum class Outcome
{
    Halved, // and shows the profile's code
    Refused,
    Decoded
};

struct OversizedPhoto
{
    const char* name;
    // The Profile photo's bytes, from the sample's Profile photo.
    QByteArray (*make)(const QImage& profile);
    Outcome outcome;
    const char* reason; // what the refusal's debug line says
    QSize decoded = {}; // the size it is decoded at (halved or not)
    bool quick = false; // the load ends well within the reader's own time limit
};

void PrintTo(const OversizedPhoto& c, std::ostream* os)
{
    *os << c.name;
}

// Grey with the profile's code square (one byte a pixel here).
QImage CodedProfile(const QImage& profile, int width, int height)
{
    QImage large(width, height, QImage::Format_Indexed8);
    large.setColorTable({qRgb(128, 128, 128), profile.pixel(32, 32)});
    large.fill(0);
    for (int y = 0; y < kPhotoCodeSide; ++y)
        std::fill_n(large.scanLine(y), kPhotoCodeSide, uchar(1));
    return large;
}

// 10,000 x 10,000 pixels of CodedProfile.
QByteArray LargeProfile(const QImage& profile, const char* format)
{
    const QImage large = CodedProfile(profile, 10000, 10000);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    large.save(&buffer, format);
    return bytes;
}

class OversizedPhotoTest : public CasePhotosTest,
                           public ::testing::WithParamInterface<OversizedPhoto>
{
protected:
#ifdef __SANITIZE_ADDRESS__
    // The address sanitizer keeps freed blocks resident (its quarantine).
    static constexpr qint64 kRefusedPeakKiB = 512 * 1024;
#else
    static constexpr qint64 kRefusedPeakKiB = 256 * 1024;
#endif
    // The eleven photos take well under a second; a busy machine and the sanitizers get room,
    // and still half of the reader's 20 s.
    static constexpr qint64 kQuickLoadMs = 10'000;
};

TEST_P(OversizedPhotoTest, IsHalvedOrRefusedAndTheOthersShow)
{
    test_common::ScratchDir scratch;
    const QString folder = QString::fromStdString(scratch.File("P9-Large/C1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QDir source(s_server->CaseFolder());
    for (const QString& name : source.entryList({QStringLiteral("*.jpg")}, QDir::Files))
        ASSERT_TRUE(QFile::copy(source.filePath(name), folder + '/' + name));
    {
        const QByteArray bytes = GetParam().make(QImage(source.filePath("Profile.jpg")));
        ASSERT_FALSE(bytes.isEmpty());
        QFile file(folder + QStringLiteral("/Profile.jpg"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    DebugLines lines;
    ASSERT_TRUE(ResetPeakRss());
    const qint64 before = StatusKiB("VmRSS");
    Case().SetCaseRoot(folder);
    // A second box would be answered as well, and seen.
    ModalAnswerer answers({PressButton(QMessageBox::Ok), PressButton(QMessageBox::Ok)});
    QElapsedTimer clock;
    clock.start();
    Case().LoadCasePhoto();
    if (GetParam().quick)
    {
        EXPECT_LT(clock.elapsed(), kQuickLoadMs);
    }
    EXPECT_EQ(answers.Texts(), GetParam().outcome == Outcome::Refused
                                   ? QStringList{QString::fromUtf8(
                                         "病例照片无法读取\nProfile.jpg：照片已损坏或过大")}
                                   : QStringList{});
    for (int type = mV::FrontalRepose; type <= mV::Panoramic; ++type)
    {
        const QPixmap* photo = Case().GetPhoto(static_cast<mV::CaseImageType>(type));
        ASSERT_NE(photo, nullptr) << type;
        if (type != mV::Profile)
        {
            EXPECT_EQ(PhotoKindOf(photo->toImage()), type);
        }
    }
    const QPixmap* photo = Case().GetPhoto(mV::Profile);
    switch (GetParam().outcome)
    {
    case Outcome::Halved:
        EXPECT_EQ(photo->size(), GetParam().decoded);
        EXPECT_EQ(PhotoKindOf(photo->toImage(), 0.5), mV::Profile);
        break;
    case Outcome::Refused:
        EXPECT_TRUE(photo->isNull());
        EXPECT_TRUE(lines.Saw(QStringLiteral("photo refused: ") + GetParam().reason))
            << qPrintable(lines.All());
        // What a refused photo costs is its check: the peak is the other ten photos (about
        // 50 MB), far below decoding the refused one.
        EXPECT_LT(StatusKiB("VmHWM") - before, kRefusedPeakKiB) << "KiB held at the peak";
        break;
    case Outcome::Decoded:
        EXPECT_FALSE(photo->isNull());
        EXPECT_EQ(photo->size(), GetParam().decoded);
        break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, OversizedPhotoTest,
    ::testing::Values(
        OversizedPhoto{"Jpeg", [](const QImage& p) { return LargeProfile(p, "JPG"); },
                       Outcome::Halved, "", QSize(5000, 5000)},
        // The commonest camera size written progressive at high quality, colour at full
        // resolution (144 MB of coefficients), and today's largest cameras' size with its
        // colour halved both ways: both within the shared coefficient budget and the work.
        OversizedPhoto{"Progressive24MegapixelsInFullColour",
                       [](const QImage& p)
                       { return ProgressiveJpegOf(CodedProfile(p, 6000, 4000), true); },
                       Outcome::Decoded, "", QSize(6000, 4000)},
        OversizedPhoto{"Progressive45MegapixelsColourHalved",
                       [](const QImage& p)
                       { return ProgressiveJpegOf(CodedProfile(p, 8256, 5504), false); },
                       Outcome::Halved, "", QSize(4128, 2752)},
        // The largest cameras' photo, 61 megapixels progressive in full colour (361 MB of
        // coefficients), and 48 megapixels in full colour rescanned in a fine script of 34
        // scans (34 million block scans as weighed).
        OversizedPhoto{"Progressive61MegapixelsInFullColour",
                       [](const QImage& p)
                       { return ProgressiveJpegOf(CodedProfile(p, 9504, 6336), true); },
                       Outcome::Halved, "", QSize(4752, 3168)},
        OversizedPhoto{"Progressive48MegapixelsInAFineScript",
                       [](const QImage& p) {
                           return ProgressiveJpegOf(CodedProfile(p, 8000, 6000), true,
                                                    FineScanScript());
                       },
                       Outcome::Halved, "", QSize(4000, 3000)},
        OversizedPhoto{"Png", [](const QImage& p) { return LargeProfile(p, "PNG"); },
                       Outcome::Refused, "more than 40000000 pixels"},
        // 16-bit colour is reduced to 8 bits while decoding: the budget counts the pixels
        // held. The file is small: only its header states the size.
        OversizedPhoto{"Png16BitAboveTheBudget",
                       [](const QImage& p)
                       {
                           const QImage deep =
                               p.copy(0, 0, 64, 64).convertToFormat(QImage::Format_RGBA64);
                           return WithPngSize(PngOf(deep), 8000, 5001);
                       },
                       Outcome::Refused, "more than 40000000 pixels"},
        OversizedPhoto{"Png16BitWithinTheBudget",
                       [](const QImage& p) {
                           return PngOf(
                               p.copy(0, 0, 64, 64).convertToFormat(QImage::Format_RGBA64));
                       },
                       Outcome::Decoded, "", QSize(64, 64)},
        // An icon's directory states its size (at most 256 x 256), while the PNG inside is
        // decoded at its own: only JPEG and PNG files are taken, whatever the address says.
        OversizedPhoto{"IcoWrappedPng",
                       [](const QImage& p) { return IcoWrapping(PngOf(p.copy(0, 0, 64, 64))); },
                       Outcome::Refused, "neither a JPEG nor a PNG"},
        // Every scan runs over the whole image; the file is a few kilobytes.
        OversizedPhoto{"ProgressiveTooManyScans",
                       [](const QImage&) { return ForgedJpeg(64, 64, 1, true, 101); },
                       Outcome::Refused, "more than 100 scans"},
        OversizedPhoto{"ProgressiveAtTheScanLimit",
                       [](const QImage&) { return ForgedJpeg(64, 64, 1, true, 100); },
                       Outcome::Decoded, "", QSize(64, 64)},
        // Four components of 10,000 x 10,000 coefficients, 800 MB, decoded at any scale.
        OversizedPhoto{"ProgressiveCmykAboveTheDecodingBound",
                       [](const QImage&) { return ForgedJpeg(10000, 10000, 4, true, 1); },
                       Outcome::Refused, "decoding it takes 800000000 bytes of coefficients"},
        // The same image in components that take turns: one scan each, the same buffers.
        OversizedPhoto{"SequentialCmykInTurnsAboveTheDecodingBound",
                       [](const QImage&) { return ForgedJpegInTurns(10000, 10000, 4); },
                       Outcome::Refused, "decoding it takes 800000000 bytes of coefficients"},
        // 40 megapixels, chroma halved both ways: 120 MB of coefficients.
        OversizedPhoto{"ProgressiveWithinTheDecodingBound",
                       [](const QImage&) { return ForgedJpeg(8000, 5000, 3, true, 1, 2); },
                       Outcome::Decoded, "", QSize(8000, 5000)},
        OversizedPhoto{"ProgressiveCmykWithinTheDecodingBound",
                       [](const QImage&) { return ForgedJpeg(2000, 2000, 4, true, 1); },
                       Outcome::Decoded, "", QSize(2000, 2000)},
        // 150 text chunks of 7 MiB each once inflated, in a file of a megabyte: dropped
        // unread, the photo shows.
        OversizedPhoto{"PngWithInflatingTexts",
                       [](const QImage& p)
                       { return WithTextChunks(PngOf(p.copy(0, 0, 64, 64)), 150, 7 << 20); },
                       Outcome::Decoded, "", QSize(64, 64)},
        // The bounds hold whatever hides the JPEG's segments from a walk beside the decoder.
        OversizedPhoto{"HiddenProgressiveCmyk",
                       [](const QImage&)
                       { return HiddenInPseudoSegments(ForgedJpeg(10000, 10000, 4, true, 1)); },
                       Outcome::Refused, "decoding it takes 800000000 bytes of coefficients"},
        OversizedPhoto{"HiddenScans",
                       [](const QImage&)
                       { return HiddenInPseudoSegments(ForgedJpeg(1000, 1000, 1, true, 10000)); },
                       Outcome::Refused, "more than 100 scans"},
        // Scans that cost far more work than their bytes: 97 refinement scans walking every
        // position of 8,192 x 8,192 pixels in 10 KB, and 38 scans of nothing but restart
        // markers after every block (30 MB).
        OversizedPhoto{"RefinementScans",
                       [](const QImage&) { return RefinementScansJpeg(8192, 97); },
                       Outcome::Refused, "decoding it takes more than 64000000 block scans"},
        OversizedPhoto{"RestartMarkers", [](const QImage&) { return RestartMarkersJpeg(5000, 37); },
                       Outcome::Refused, "decoding it takes more than 64000000 block scans"},
        // 8,000 MiB of zeros after the rows, in 8 MB: nothing after the last row is inflated.
        OversizedPhoto{"PngWithInflatingTail",
                       [](const QImage&) { return PngWithInflatingTail(100, 8000); },
                       Outcome::Decoded, "", QSize(100, 100), true},
        // A photo padded beyond the byte bound with what a decoder skips after the image.
        OversizedPhoto{"AboveTheByteBound",
                       [](const QImage& p)
                       {
                           QByteArray bytes = PngOf(p);
                           return bytes.append(QByteArray(32 * 1024 * 1024, '\0'));
                       },
                       Outcome::Refused, "more than 33554432 bytes"}),
    [](const ::testing::TestParamInfo<OversizedPhoto>& info)
    { return std::string(info.param.name); });

TEST_F(CasePhotosTest, OversizedImageHeaderIsRefusedBeforeDecoding)
{
    test_common::ScratchDir scratch;
    const QString folder = QString::fromStdString(scratch.File("P9-Big/C1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile huge(folder + QStringLiteral("/Profile.jpg"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    huge.write("P5\n20000 20000\n255\n");
    huge.write(QByteArray(64, '\x7f'));
    huge.close();
    Case().SetCaseRoot(folder);
    ModalAnswerer answers({PressButton(QMessageBox::Ok)});
    EXPECT_FALSE(Case().LoadCasePhoto());
    ASSERT_NE(Case().GetPhoto(mV::Profile), nullptr);
    EXPECT_TRUE(Case().GetPhoto(mV::Profile)->isNull());
    EXPECT_EQ(answers.Texts(),
              QStringList{QString::fromUtf8("病例照片无法读取\nProfile.jpg：照片已损坏或过大")});
}

// The processor-time limit is a backstop behind the bounds: the slowest photo they admit
// (refinement scans over 10,000 x 10,000 pixels up to the work bound) is refused when its
// limit is cut short.
TEST_F(CasePhotosTest, PhotoPastItsDeadlineIsRefused)
{
    test_common::ScratchDir scratch;
    const QString folder = QString::fromStdString(scratch.File("P9-Slow/C1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile slow(folder + QStringLiteral("/Profile.jpg"));
    ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
    slow.write(RefinementScansJpeg(10000, kAdmittedRefinementScans));
    slow.close();
    std::optional<test_common::ScopedVariable> deadline(std::in_place,
                                                        "MOLVEX_PHOTO_DEADLINE_CAP_MS", "100");
    Case().SetCaseRoot(folder);
    DebugLines lines;
    ModalAnswerer answers({PressButton(QMessageBox::Ok)});
    QElapsedTimer clock;
    clock.start();
    Case().LoadCasePhoto();
    const qint64 elapsed = clock.elapsed();
    deadline.reset();
    ASSERT_NE(Case().GetPhoto(mV::Profile), nullptr);
    EXPECT_TRUE(Case().GetPhoto(mV::Profile)->isNull());
    EXPECT_TRUE(lines.Saw(QStringLiteral("photo refused: it takes longer than 100 ms to decode")))
        << qPrintable(lines.All());
    // Refused within a row of its limit, not after decoding on.
    EXPECT_LT(elapsed, 5000);
}

// Photos of a case folder decode on the photo pool, as downloaded ones do: the window handles
// its events (here a timer's) while eleven slow photos decode.
TEST_F(CasePhotosTest, WindowTurnsWhileCaseFolderPhotosDecode)
{
    test_common::ScratchDir scratch;
    const QString folder = QString::fromStdString(scratch.File("P9-Slow/C1"));
    ASSERT_TRUE(QDir().mkpath(folder));
    Case().SetCaseRoot(folder);
    // A quarter of a second of decoding each, within the bounds.
    const QByteArray slow = RefinementScansJpeg(2048, 97);
    for (int type = mV::FrontalRepose; type <= mV::Panoramic; ++type)
    {
        QFile file(Case().GetPhotoPathName(static_cast<mV::CaseImageType>(type)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(slow), slow.size());
    }
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    EXPECT_TRUE(Case().LoadCasePhoto());
    timer.stop();
    EXPECT_GE(ticks, 5);
    for (const QPixmap* photo : Case().GetPhoto())
        EXPECT_EQ(photo->size(), QSize(2048, 2048));
}

// A photo's download ends at the photo's byte bound, far below a case file's: an endless
// photo is given up by the client, long before the stand-in's own end, and named as a reply
// that is no photo; the other photos show.
TEST_F(CasePhotosTest, EndlessPhotoDownloadEndsAtThePhotoByteBound)
{
    const stCaseRawData raw =
        mVRestfulApi::GetInstance()->LoadCaseRawData(QString::number(kSampleCaseId));
    const auto& r = raw.recipe;
    QMap<QString, QString> photos = PhotosByServerKey(r);
    QString endless = r.photo1; // the profile
    ASSERT_GT(endless.indexOf(QLatin1String("/dl/")), 0);
    endless.insert(endless.indexOf(QLatin1String("/dl/")), QLatin1String("/mode/endless"));
    photos.insert(QStringLiteral("photo1"), endless);
    s_server->Reset();

    DebugLines lines;
    ModalAnswerer answers({PressButton(QMessageBox::Ok), PressButton(QMessageBox::Ok)});
    Case().SetMonitorPhotos(photos);
    EXPECT_EQ(answers.Texts(),
              QStringList{QString::fromUtf8("病例照片下载失败\nProfile.jpg：服务器的回复无法识别")})
        << answers.Texts().join('|').toStdString();
    ExpectEveryPhotoShowsItsKind(10);
    EXPECT_EQ(Case().GetPhoto(mV::Profile), nullptr);
    EXPECT_TRUE(lines.Saw(QStringLiteral("download refused: longer than 33554432 bytes")))
        << qPrintable(lines.All());
    int seen = 0;
    for (const QJsonValue& request : s_server->Requests())
    {
        const QJsonObject record = request.toObject();
        if (!record.value("path").toString().startsWith(QLatin1String("/mode/endless")))
            continue;
        ++seen;
        EXPECT_NE(record.value("ended").toString(), "server")
            << "the stand-in gave up before the client did";
    }
    EXPECT_EQ(seen, 1);
}

// --- the gallery --------------------------------------------------------------------------

TEST_F(CasePhotosTest, GalleryClickReportsTheThumbnailUnderThePressAfterScrolling)
{
    Case().SetCaseRoot(s_server->CaseFolder());
    ASSERT_TRUE(Case().LoadCasePhoto());
    mVCaseImageGallery gallery;
    EXPECT_EQ(gallery.GetDefaultWidth(), 400);
    gallery.resize(440, 500);
    gallery.Initialize();
    gallery.show();
    QApplication::processEvents();
    auto* scroll = gallery.findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    const auto labels = scroll->widget()->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 11);

    QSignalSpy clicked(&gallery, &mVCaseImageGallery::itemClicked);
    const QLabel* third = qobject_cast<QLabel*>(scroll->widget()->layout()->itemAt(2)->widget());
    ASSERT_NE(third, nullptr);
    scroll->verticalScrollBar()->setValue(third->geometry().top() - 20);
    const int scrolled = scroll->verticalScrollBar()->value();
    const QPoint inside(third->geometry().center().x(), third->geometry().top() + 40 - scrolled);
    QMouseEvent press(QEvent::MouseButtonPress, inside, Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&gallery, &press);
    ASSERT_EQ(clicked.size(), 1);
    EXPECT_EQ(clicked.at(0).at(0).value<mV::CaseImageType>(), third->objectName().toInt());
    EXPECT_EQ(third->objectName(), "3");

    const QLabel* last = qobject_cast<QLabel*>(scroll->widget()->layout()->itemAt(10)->widget());
    const QPoint below(last->geometry().center().x(), last->geometry().bottom() + 5 - scrolled);
    QMouseEvent miss(QEvent::MouseButtonPress, below, Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(&gallery, &miss);
    EXPECT_EQ(clicked.size(), 1);

    gallery.SelectImage(mV::Panoramic);
    ASSERT_EQ(clicked.size(), 2);
    EXPECT_EQ(clicked.at(1).at(0).value<mV::CaseImageType>(), mV::Panoramic);
}

TEST_F(CasePhotosTest, GalleryInitializeTwiceShowsEveryThumbnailTwice)
{
    Case().SetCaseRoot(s_server->CaseFolder());
    ASSERT_TRUE(Case().LoadCasePhoto());
    mVCaseImageGallery gallery;
    gallery.Initialize();
    gallery.Initialize();
    const auto labels = gallery.findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 22);
    for (const QLabel* label : labels)
        EXPECT_EQ(label->size(), QSize(400, 300));
}
} // namespace
