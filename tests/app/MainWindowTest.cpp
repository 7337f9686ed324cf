// The main window's case opening: from a local case folder, and through the stand-in of the
// case server the way the workbench page asks for it. Message boxes are answered as they
// appear; the texts they showed are checked.
#include "AppTestCase.h"
#include "MainWindowFixture.h"
#include "app/CompareViewPage.h"
#include "app/ImageMeasurePage.h"
#include "app/MultiPlanPage.h"
#include "common/FifoWatchdog.h"
#include "common/ModalWatch.h"
#include "common/SmallDisk.h"
#include "common/TemporaryFolderAt.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVBracketStage.h"
#include "core/model/mVCaseInfo.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "framework/PhotoCodes.h"
#include "framework/PhotoFixtures.h"
#include "framework/mVCaseImageGallery.h"
#include "framework/mVImageButton.h"
#include "framework/mVJsContext.h"
#include "framework/mVPage.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVRestfulRecords.h"
#include "framework/mVReviewPlanForm.h"
#include "framework/mVSystemConfig.h"
#include "framework/mVTabWidget.h"
#include "framework/mVZipWorker.h"
#include "kit/mVImage.h"
#include "render/mVOpenGLRender.h"
#include "render/mVViewMgr.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTimerEvent>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <qpa/qwindowsysteminterface.h>
#include <utility>

using namespace test_framework;

namespace
{
using namespace app_test;

// Writes a zip archive by Python's zipfile: the entries names with the bytes of contentFile,
// then notes short entries "note<i>.txt".
bool WriteZip(const QString& path, const QStringList& names, const QString& contentFile,
              int notes = 0)
{
    QStringList arguments{
        QStringLiteral("-c"),
        QStringLiteral("import sys, zipfile\n"
                       "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                       "data = open(sys.argv[2], 'rb').read()\n"
                       "for name in sys.argv[4:]: z.writestr(name, data)\n"
                       "for i in range(int(sys.argv[3])): z.writestr(f'note{i}.txt', b'note')\n"
                       "z.close()\n"),
        path, contentFile, QString::number(notes)};
    arguments << names;
    return QProcess::execute(QStringLiteral(MOLVEX_TEST_PYTHON), arguments) == 0;
}

// Clicks the tab's tool button of id as a user does; false when the tab has none.
bool ClickToolButton(ModelTabView& tab, int id)
{
    mVImageButton* button = ToolButtonOf(tab, id);
    if (button)
        button->click();
    return button != nullptr;
}

TEST_F(MainWindowTest, LocalFolderOpensEveryPlanOffline)
{
    const ModalAnswerer answers(Ok(3));
    window->OpenLocalCase(LocalCopy(QStringLiteral("all")));

    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_EQ(PlanCount(*tab), 2);
    EXPECT_EQ(window->GetTabWidget()->currentWidget(), tab);
    EXPECT_EQ(window->GetTabWidget()->tabText(1), QStringLiteral("方案查看"));
    EXPECT_TRUE(window->GetCaseTabs().isEmpty());
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetCaseNo(), QLatin1String(mVSampleCase::CaseNo));
}

// A local case is opened offline: the jaw-motion addresses of the server case before it go.
TEST_F(MainWindowTest, LocalFolderAfterAServerCaseDropsItsJawMotion)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ASSERT_TRUE(mVCurrentCase::GetInstance()->IsShowTrackBtn());
    const ModalAnswerer answers({PressButton(QMessageBox::Yes)});
    window->OpenLocalCase(LocalCopy(QStringLiteral("after")));

    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("当前病例将被关闭，是否继续？")});
    EXPECT_TRUE(window->GetCaseTabs().isEmpty());
    EXPECT_EQ(CaseTabsShown(), 1);
    EXPECT_FALSE(mVCurrentCase::GetInstance()->IsShowTrackBtn());
    EXPECT_TRUE(mVCurrentCase::GetInstance()->GetJawUpperUrl().isEmpty());
}

// The warning names the plan file that did not open: a folder may hold several.
TEST_F(MainWindowTest, LocalFolderWithABrokenPlanWarnsAndOpensTheOthers)
{
    const QString folder = LocalCopy(QStringLiteral("broken"));
    QFile broken(PlanFiles(folder).last());
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    broken.write("not a plan");
    broken.close();
    const ModalAnswerer answers(Ok(3));
    window->OpenLocalCase(folder);

    ASSERT_NE(window->GetCurrentCaseTab(), nullptr);
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("方案文件打开失败\n20240917-C0001-sample-"
                                                          "bracket.mvp：文件已损坏或不完整")});
    EXPECT_EQ(PlanCount(*window->GetCurrentCaseTab()), 1);
    EXPECT_EQ(CaseTabsShown(), 1);
}

TEST_F(MainWindowTest, LocalFolderWithoutPlansGetsAnEmptyPlan)
{
    ModelTabView* tab = OpenCaseWithoutPlans(QStringLiteral("none"));
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(PlanCount(*tab), 1);
    EXPECT_NE(tab->GetFirstView()->GetModel()->GetPlanMgr().GetActivePlan(), nullptr);
}

// The compare page of a case without plans, closed by OK or Cancel: both jaws are drawn
// before and after it.
class MainWindowComparePageTest : public MainWindowTest,
                                  public ::testing::WithParamInterface<mVPage::OperationId>
{
};

TEST_P(MainWindowComparePageTest, CaseWithoutPlansShowsBothJawsAfterIt)
{
    ModelTabView* tab = OpenCaseWithoutPlans(QStringLiteral("compare%1").arg(GetParam()));
    ASSERT_NE(tab, nullptr);
    ModelView& view = *tab->GetFirstView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.IsGLReady(); }, 30000));
    const auto expectBothJawsDrawn = [&view](const char* when)
    {
        for (int fdi : {11, 41})
        {
            mVTooth* tooth = view.GetModel()->GetTooth(fdi);
            ASSERT_NE(tooth, nullptr) << fdi;
            EXPECT_TRUE(WhereDrawn(view, *tooth)) << fdi << " is not drawn " << when;
        }
    };
    expectBothJawsDrawn("before the page");

    ASSERT_TRUE(ClickToolButton(*tab, BtnCompare));
    ASSERT_NE(dynamic_cast<CompareViewPage*>(view.GetActivePage()), nullptr);
    tab->EnterFunction(GetParam());
    EXPECT_EQ(view.GetActivePage(), nullptr);
    EXPECT_EQ(view.GetRender()->GetViewMgr().GetAllViews().size(), 1u);
    expectBothJawsDrawn("after the page");
}

INSTANTIATE_TEST_SUITE_P(Closings, MainWindowComparePageTest,
                         ::testing::Values(mVPage::OperOk, mVPage::OperCancel),
                         [](const ::testing::TestParamInfo<mVPage::OperationId>& info)
                         { return std::string(info.param == mVPage::OperOk ? "Ok" : "Cancel"); });

TEST_F(MainWindowTest, ServerPlansReplaceTheSameStageAndAddOtherStages)
{
    const ModalAnswerer answers(
        {PressButton(QMessageBox::Ok), PressButton(QMessageBox::Ok), PressButton(QMessageBox::No)});
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ASSERT_EQ(window->GetCaseTabs().keys(), QList<int>{1});
    const QPointer<ModelTabView> first = window->GetCaseTabs().value(1);
    EXPECT_EQ(window->GetTabWidget()->tabText(1), QStringLiteral("方案查看1"));

    // The same plan again asks nothing and replaces the tab.
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(CaseTabsShown(), 1);

    // Another stage of the same case gets a tab of its own.
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kBracket,
                     QStringLiteral("0"));
    EXPECT_EQ(window->GetCaseTabs().keys(), (QList<int>{1, 2}));
    EXPECT_EQ(CaseTabsShown(), 2);
    EXPECT_EQ(window->GetCurrentCaseTab(), window->GetCaseTabs().value(2));
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetPlanId(), kBracket);

    // Another case asks first; No leaves everything.
    window->ViewPlan(QStringLiteral("p2"), QStringLiteral("Other"), kOtherCase,
                     QString::number((kSampleCaseId + 1) * 100 + 1), QStringLiteral("-1"));
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral(
                                   "The current case will be closed. Do you want to continue?")});
    EXPECT_EQ(CaseTabsShown(), 2);
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetCaseNo(), kCase);
}

// On a laptop's screen (1366 x 768, or 1920 x 1080 at 150 %) every tool button of a server
// case's tab lies whole in the window where a click reaches it, and the case title is painted
// clear of the buttons and their captions.
class LaptopScreenTest : public MainWindowTest, public ::testing::WithParamInterface<QSize>
{
};

TEST_P(LaptopScreenTest, EveryToolButtonIsReachableAndClearOfTheTitle)
{
    window->ViewPlan(QStringLiteral("5001"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    window->setWindowState(Qt::WindowNoState);
    window->resize(GetParam());
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->size() == GetParam(); }));
    QApplication::processEvents();

    mVTabWidget* tabs = window->GetTabWidget();
    EXPECT_EQ(tabs->GetTitle(), QStringLiteral("Sample | 5001"));
    const QRect title = tabs->GetTitleRect();
    ASSERT_FALSE(title.isEmpty());
    EXPECT_TRUE(tabs->rect().contains(title));
    const QFontMetrics captionFont(QFont(QStringLiteral("Microsoft YaHei"), 9));
    ASSERT_EQ(tab->GetTabButtons().size(), 13); // with TrackJaw
    for (mVImageButton* button : tab->GetTabButtons())
    {
        SCOPED_TRACE(button->GetTitle().toStdString());
        EXPECT_TRUE(button->isVisible());
        const QRect inWindow(button->mapTo(window.get(), QPoint(0, 0)), button->size());
        EXPECT_TRUE(window->rect().contains(inWindow));
        EXPECT_EQ(window->childAt(inWindow.center()), button);
        const QRect shown = button->geometry();
        const int captionWidth = captionFont.boundingRect(button->GetTitle()).width();
        const QRect caption(shown.center().x() - captionWidth / 2, shown.bottom(), captionWidth,
                            captionFont.height());
        EXPECT_FALSE(shown.united(caption).intersects(title));
    }
    // The stage mark under the step cells is whole: the window squeezes the view, not the strip.
    const mVReviewPlanForm* strip = tab->GetFirstStrip();
    const QRect cell = strip->GetCurrentStrip().rect;
    ASSERT_FALSE(cell.isEmpty());
    const int markHeight = QPixmap(QStringLiteral("://res/PNG/aligner_stage.png")).height();
    ASSERT_GT(markHeight, 0);
    EXPECT_LE(cell.bottom() + 1 + markHeight, strip->height());
    EXPECT_TRUE(
        window->rect().contains(QRect(strip->mapTo(window.get(), QPoint(0, 0)), strip->size())));
}

INSTANTIATE_TEST_SUITE_P(Screens, LaptopScreenTest,
                         ::testing::Values(QSize(1280, 720), QSize(1366, 768)),
                         [](const ::testing::TestParamInfo<QSize>& info) {
                             return std::to_string(info.param.width()) + "x" +
                                    std::to_string(info.param.height());
                         });

// Closing the window while a video is exported asks first. No keeps the export going to the
// whole video; Yes lets the window close, and its end leaves no file at the chosen path.
class CloseDuringExportTest : public MainWindowTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P(CloseDuringExportTest, AsksAndLeavesNoVideoCutShort)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    WaitForPaint(*tab);
    mVReviewPlanForm& strip = *tab->GetFirstStrip();
    strip.SetCurrentStrip(mVSamplePlans::AlignerSteps - 4, 1);
    QTemporaryDir folder;
    const QString file = folder.path() + QStringLiteral("/plan.mp4");
    const auto tick = [&strip]
    {
        QTimerEvent event(strip.m_timerId);
        QApplication::sendEvent(&strip, &event);
    };
    {
        const ModalAnswerer answers({ChooseFile(file)});
        for (mVImageButton* button : strip.findChildren<mVImageButton*>())
            if (button->GetId() == 5)
                button->click();
    }
    ASSERT_TRUE(strip.IsExporting());
    tick();

    const bool agree = GetParam();
    QCloseEvent close;
    {
        const ModalAnswerer answers({PressButton(agree ? QMessageBox::Yes : QMessageBox::No)});
        QApplication::sendEvent(window.get(), &close);
        EXPECT_EQ(answers.Texts(),
                  QStringList{QStringLiteral("视频正在导出，关闭后视频将不会保存，是否继续？")});
    }
    EXPECT_EQ(close.isAccepted(), agree);
    if (agree)
    {
        // The program ends once its window closed.
        window.reset();
        EXPECT_TRUE(QDir(folder.path()).isEmpty())
            << QDir(folder.path())
                   .entryList(QDir::NoDotAndDotDot | QDir::AllEntries)
                   .join(' ')
                   .toStdString();
        return;
    }
    const ModalAnswerer answers(Ok(1));
    for (int i = 0; i < 5 && strip.IsPlaying(); ++i)
        tick();
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("AninimationExportFinish")});
    EXPECT_EQ(VideoFrameCount(file), 4); // the start step and the three after it
}

INSTANTIATE_TEST_SUITE_P(Answers, CloseDuringExportTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "Yes" : "No"); });

// The video records the plan whatever is shown. Exported while the workbench comes to the
// front for the rest of it, or while the page opens the case's other plan (a tab of its own, in
// front, whose attachment and reduction buttons are off), every frame is what an export left
// in front holds: the teeth with the attachments and reduction marks of its step.
enum class Meanwhile
{
    Workbench,
    AnotherPlan
};

class ExportBehindTest : public MainWindowTest, public ::testing::WithParamInterface<Meanwhile>
{
protected:
    // Exports the plan from three steps before its end into file; meanwhile runs after the
    // first step played. The message boxes' texts.
    QStringList Export(ModelTabView& tab, const QString& file,
                       const std::function<void()>& meanwhile)
    {
        mVReviewPlanForm& strip = *tab.GetFirstStrip();
        strip.SetCurrentStrip(mVSamplePlans::AlignerSteps - 4, 1);
        const ModalAnswerer answers({ChooseFile(file), PressButton(QMessageBox::Ok)});
        for (mVImageButton* button : strip.findChildren<mVImageButton*>())
            if (button->GetId() == 5)
                button->click();
        for (int tick = 0; tick < 5 && strip.IsPlaying(); ++tick)
        {
            QTimerEvent event(strip.m_timerId);
            QApplication::sendEvent(&strip, &event);
            if (tick == 0 && meanwhile)
                meanwhile();
        }
        return answers.Texts();
    }
};

TEST_P(ExportBehindTest, EveryFrameHoldsWhatTheStepDraws)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    WaitForPaint(*tab);
    ASSERT_TRUE(window->IsShow(BtnAttaches));
    ASSERT_TRUE(window->IsShow(BtnIPR));
    const std::unique_ptr<mVImage> size = tab->GetViewSnapshot();
    ASSERT_NE(size, nullptr);
    QTemporaryDir folder;
    const QString inFront = folder.path() + QStringLiteral("/front.mp4");
    ASSERT_EQ(Export(*tab, inFront, {}), QStringList{QStringLiteral("AninimationExportFinish")});

    const QString behind = folder.path() + QStringLiteral("/behind.mp4");
    const auto meanwhile = [this]
    {
        if (GetParam() == Meanwhile::Workbench)
            window->GetTabWidget()->setCurrentIndex(0);
        else
            window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kBracket,
                             QStringLiteral("-1"));
    };
    ASSERT_EQ(Export(*tab, behind, meanwhile),
              QStringList{QStringLiteral("AninimationExportFinish")});
    ASSERT_NE(window->GetTabWidget()->currentWidget(), tab);
    ASSERT_FALSE(window->IsShow(BtnAttaches));

    const std::vector<QImage> expected = DecodedFrames(inFront, size->Width(), size->Height());
    const std::vector<QImage> frames = DecodedFrames(behind, size->Width(), size->Height());
    ASSERT_EQ(expected.size(), 4u);
    ASSERT_EQ(frames.size(), expected.size());
    for (size_t k = 0; k < frames.size(); ++k)
        EXPECT_LT(Difference(frames[k], expected[k]), 1.0) << "frame " << k + 1;
}

INSTANTIATE_TEST_SUITE_P(Fronts, ExportBehindTest,
                         ::testing::Values(Meanwhile::Workbench, Meanwhile::AnotherPlan),
                         [](const ::testing::TestParamInfo<Meanwhile>& info) {
                             return std::string(info.param == Meanwhile::Workbench ? "Workbench"
                                                                                   : "AnotherPlan");
                         });

// The server may keep each photo in a folder of its own under one file name: the case tab's
// gallery and every photo page show that kind's own picture.
TEST_F(MainWindowTest, PhotosUnderOneFileNameShowTheirOwnPictures)
{
    SetApiRoot(s_server->Url(QStringLiteral("/mode/photofolders")));
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    const auto* gallery = tab->findChild<mVCaseImageGallery*>();
    ASSERT_NE(gallery, nullptr);
    const auto labels = gallery->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 11);
    // A thumbnail is at least a quarter of its photo's size.
    for (const QLabel* label : labels)
        EXPECT_EQ(PhotoKindOf(label->pixmap(Qt::ReturnByValue).toImage(), 0.25),
                  label->objectName().toInt());
    for (int type = mV::FrontalRepose; type <= mV::Panoramic; ++type)
    {
        tab->OnImageSelected(static_cast<mV::CaseImageType>(type));
        const auto* page = dynamic_cast<ImageMeasurePage*>(tab->GetFirstView()->GetActivePage());
        ASSERT_NE(page, nullptr) << type;
        ASSERT_NE(page->GetImage(), nullptr) << type;
        const mVPixel& code = page->GetImage()->GetPixel(kPhotoCodeSide / 2, kPhotoCodeSide / 2);
        EXPECT_EQ(PhotoKindOfCode(QColor(code.r, code.g, code.b)), type);
    }
}

TEST_F(MainWindowTest, ASecondOpeningDuringASlowDownloadIsRefused)
{
    SetApiRoot(s_server->Url(QStringLiteral("/mode/slow")));
    const ModalAnswerer answers(Ok(2));
    bool refusedWhileBusy = false;
    QString refusal;
    QTimer::singleShot(20, window.get(),
                       [&]
                       {
                           refusedWhileBusy = window->IsBusy();
                           window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase,
                                            kBracket, QStringLiteral("-1"));
                           refusal = WaitRefusalText(*window);
                       });
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));

    EXPECT_TRUE(refusedWhileBusy);
    EXPECT_EQ(refusal.toStdString(),
              "Another case is being opened. Please wait until it is shown.");
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_TRUE(WaitRefusalText(*window).isEmpty()) << "the refusal outlived the opening";
    EXPECT_EQ(window->GetCaseTabs().keys(), QList<int>{1});
    EXPECT_EQ(CaseTabsShown(), 1);
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetPlanId(), kAligner);
    EXPECT_FALSE(window->IsBusy());
}

struct BadModel
{
    const char* name;
    QStringList entries;
    int notes = 0; // short entries beside them
};

void PrintTo(const BadModel& c, std::ostream* os)
{
    *os << c.name;
}

class MainWindowBadModelTest : public MainWindowTest, public ::testing::WithParamInterface<BadModel>
{
};

// A failed open takes its tab back: the earlier tab is current again and the record stays.
TEST_P(MainWindowBadModelTest, ModelArchiveIsRefusedAndTheEarlierTabStays)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* earlier = window->GetCurrentCaseTab();
    ASSERT_NE(earlier, nullptr);

    const QString zip = QString::fromStdString(s_scratch->File(GetParam().name)) + ".zip";
    const QString model =
        QString::fromStdString(mVSampleCase::ModelPath(s_server->CaseFolder().toStdString()));
    ASSERT_TRUE(WriteZip(zip, GetParam().entries, model, GetParam().notes));
    QFile file(zip);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    s_server->CannedBytes(QStringLiteral("/bad/model.zip"), file.readAll(), 200,
                          QStringLiteral("application/zip"));
    const QByteArray record =
        QStringLiteral(R"({"resultCode":200,"message":"ok","data":{)"
                       R"("treatmentEntity":{"caseCurrentStage":3,"treatmentPath":""},)"
                       R"("dentalSegmentationEntity":{"dentalPath":"%1"}}})")
            .arg(s_server->Url(QStringLiteral("/bad/model.zip")))
            .toUtf8();
    s_server->Canned(QStringLiteral("/Case/queryCaseWebCheckData"), record);

    const ModalAnswerer answers(Ok(2));
    window->ViewPlan(QStringLiteral("p9"), QStringLiteral("Bad"), kCase, QStringLiteral("4299"),
                     QStringLiteral("-1"));
    EXPECT_EQ(answers.Texts(),
              QStringList{QStringLiteral("模型文件打开失败\nmodel.zip：文件已损坏或不完整")});
    EXPECT_EQ(window->GetCaseTabs().keys(), QList<int>{1});
    EXPECT_EQ(window->GetCurrentCaseTab(), earlier);
    EXPECT_EQ(window->GetTabWidget()->currentWidget(), earlier);
    EXPECT_EQ(CaseTabsShown(), 1);
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetPatientNo(), QStringLiteral("p1"));
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetPlanId(), kAligner);
}

INSTANTIATE_TEST_SUITE_P(
    Archives, MainWindowBadModelTest,
    ::testing::Values(BadModel{"NoModel", {QStringLiteral("readme.txt")}},
                      BadModel{"TwoModels", {QStringLiteral("a.mvd"), QStringLiteral("b.mvd")}},
                      BadModel{"EntryLeavingTheFolder", {QStringLiteral("../x.mvd")}},
                      // A model archive carries its one file, not seventeen entries.
                      BadModel{"ManyEntries", {QStringLiteral("a.mvd")}, 16}),
    [](const ::testing::TestParamInfo<BadModel>& info) { return std::string(info.param.name); });

// --- opening failures -------------------------------------------------------------------

// How a case is opened: from the server, as the second plan of the open case, or from a
// local case folder.
enum class Road
{
    Server,
    SecondPlan,
    Local
};

enum class CaseFile
{
    Model,
    Measure,
    Plan
};

// What is wrong with the one file: it has no address (the record holds none, the address
// query fails, the local file is missing), its download fails, its server trickles it a byte
// at a time, the disk it is downloaded to is full (server road) or, the model coming as an
// archive of itself, the disk it is unpacked to (local road), the model coming as an archive,
// the disk has no inode left for the folder it unpacks into, the temporary folders lie on a
// disk that cannot be written, it is no case file, it is empty, or (local road) it is cut to
// half its length or a FIFO (for a plan, a link to one) whose open would wait for ever. Second
// plan road: its address names a server that has stopped, or for the model the server has
// stopped before its address is asked for.
enum class Spoil
{
    NoAddress,
    NotFound,
    Trickles,
    ServerStopped,
    DiskFull,
    NoInodeLeft,
    ReadOnlyDisk,
    NotReadable,
    Cut,
    Empty,
    Fifo
};

struct OpeningFailure
{
    const char* name;
    Road road;
    CaseFile file;
    Spoil spoil;
    const char* warning; // null: nothing is shown
    bool opens;          // the case is shown all the same (server and local roads)
};

void PrintTo(const OpeningFailure& c, std::ostream* os)
{
    *os << c.name;
}

// The address with a switch of the stand-in in front of its path.
QString WithMode(const QString& url, const QString& mode)
{
    const int path = url.indexOf(QLatin1Char('/'), url.indexOf(QLatin1String("//")) + 2);
    return url.left(path) + QStringLiteral("/mode/") + mode + url.mid(path);
}

QByteArray Compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A web-check record of stage 1 with these file addresses.
QByteArray WebCheckRecord(const QString& model, const QString& measure, const QString& plan)
{
    const QJsonObject record{
        {QStringLiteral("treatmentEntity"), QJsonObject{{QStringLiteral("caseCurrentStage"), 1},
                                                        {QStringLiteral("treatmentPath"), plan}}},
        {QStringLiteral("dentalSegmentationEntity"),
         QJsonObject{{QStringLiteral("dentalPath"), model}}},
        {QStringLiteral("diagnosisEntity"),
         QJsonObject{{QStringLiteral("diagnosisFile"), measure}}}};
    return Compact({{QStringLiteral("resultCode"), 200},
                    {QStringLiteral("message"), QStringLiteral("ok")},
                    {QStringLiteral("data"), record}});
}

class MainWindowOpeningFailureTest : public MainWindowTest,
                                     public ::testing::WithParamInterface<OpeningFailure>
{
protected:
    // A trickling download ends after a second instead of the minute's grace.
    void SetUp() override
    {
        m_grace.emplace("MOLVEX_HTTP_GRACE_CAP_MS", "1000");
        MainWindowTest::SetUp();
    }
    void TearDown() override
    {
        MainWindowTest::TearDown();
        m_grace.reset();
    }
    std::optional<ScopedVariable> m_grace;

    // The address spoilt as the case asks; a download of an unreadable file gives bytes
    // that no case file starts with, or none, under the file's own name.
    QString Spoilt(const QString& url) const
    {
        switch (GetParam().spoil)
        {
        case Spoil::NoAddress:
            return QString();
        case Spoil::NotFound:
            return WithMode(url, QStringLiteral("http404"));
        case Spoil::Trickles:
            return WithMode(url, QStringLiteral("trickle"));
        case Spoil::ServerStopped:
            return StoppedServerUrl() + QUrl(url).path();
        case Spoil::DiskFull:
        case Spoil::ReadOnlyDisk:
            return url;
        case Spoil::NoInodeLeft:
            return url + QStringLiteral(".zip");
        case Spoil::NotReadable:
        case Spoil::Cut:
        case Spoil::Empty:
        case Spoil::Fifo:
            break;
        }
        const QString path = QStringLiteral("/unreadable/") + QUrl(url).fileName();
        s_server->CannedBytes(path,
                              GetParam().spoil == Spoil::Empty ? QByteArray() : "not a case file",
                              200, QStringLiteral("application/octet-stream"));
        return s_server->Url(path);
    }

    // The stand-in's record of the aligner plan with the one address spoilt.
    void SpoilServerRecord() const
    {
        const stCaseWebCheckData data =
            mVRestfulApi::GetInstance()->QueryCaseWebCheckData(kAligner, kCase);
        QString urls[] = {data.dentalSegmentationEntity.dentalPath,
                          data.diagnosisEntity.diagnosisFile, data.treatmentEntity.treatmentPath};
        QString& spoilt = urls[static_cast<int>(GetParam().file)];
        spoilt = Spoilt(spoilt);
        s_server->Canned(QStringLiteral("/Case/queryCaseWebCheckData"),
                         WebCheckRecord(urls[0], urls[1], urls[2]));
    }

    // The stand-in's model or measure address of the case spoilt (a failed query for no
    // address); the plan's address as the page would send it.
    QString SpoilSecondPlan() const
    {
        mVRestfulApi& api = *mVRestfulApi::GetInstance();
        QString model;
        QString measure;
        QString plan;
        if (!api.QueryModelFileUrl(kCase, model, QString()) ||
            !api.QueryMeasureFileUrl(kCase, measure) || !api.QueryPlanFileUrl(kBracket, plan))
            return QString();
        const QByteArray refused = Compact({{QStringLiteral("success"), false}});
        switch (GetParam().file)
        {
        case CaseFile::Model:
            if (GetParam().spoil == Spoil::ServerStopped)
            {
                test_framework::SetApiRoot(StoppedServerUrl());
                return plan;
            }
            s_server->Canned(
                QStringLiteral("/Case/queryCasePrepareModelLatest"),
                GetParam().spoil == Spoil::NoAddress
                    ? refused
                    : Compact({{QStringLiteral("success"), true},
                               {QStringLiteral("data"),
                                QJsonObject{{QStringLiteral("dentalPath"), Spoilt(model)}}}}));
            return plan;
        case CaseFile::Measure:
            s_server->Canned(
                QStringLiteral("/Case/queryCaseDiagnosisList"),
                GetParam().spoil == Spoil::NoAddress
                    ? refused
                    : Compact({{QStringLiteral("success"), true},
                               {QStringLiteral("data"),
                                QJsonArray{QJsonObject{
                                    {QStringLiteral("diagnosisFile"), Spoilt(measure)}}}}}));
            return plan;
        case CaseFile::Plan:
            break;
        }
        return Spoilt(plan);
    }

    // A local copy of the sample case with the one file (of plans, the aligner plan) removed
    // or overwritten; its folder, empty when it could not be spoilt.
    QString SpoilLocalCase()
    {
        const QString folder = LocalCopy(QString::fromLatin1(GetParam().name));
        const std::string root = folder.toStdString();
        if (GetParam().spoil == Spoil::Fifo)
        {
            const QString fifo = folder + QStringLiteral("/fifo");
            m_fifo =
                std::make_unique<test_common::FifoWatchdog>(QFile::encodeName(fifo).toStdString());
            const bool spoilt =
                m_fifo->Made() && (GetParam().file == CaseFile::Plan
                                       ? QFile::link(fifo, folder + QStringLiteral("/linked.mvp"))
                                       : QFile::remove(LocalFilePath(root)) &&
                                             QFile::rename(fifo, LocalFilePath(root)));
            return spoilt ? folder : QString();
        }
        const QString path = LocalFilePath(root);
        bool spoilt = false;
        switch (GetParam().spoil)
        {
        case Spoil::NoAddress:
            spoilt = QFile::remove(path);
            break;
        case Spoil::DiskFull:
        case Spoil::NoInodeLeft:
        case Spoil::ReadOnlyDisk:
            spoilt = mVZipWorker().ZipFile(path, path + QStringLiteral(".zip")) &&
                     QFile::remove(path) && QFile::rename(path + QStringLiteral(".zip"), path);
            break;
        default:
            spoilt = Overwrite(path, SpoiltContent(path));
        }
        return spoilt ? folder : QString();
    }
    QString LocalFilePath(const std::string& root) const
    {
        switch (GetParam().file)
        {
        case CaseFile::Model:
            return QString::fromStdString(mVSampleCase::ModelPath(root));
        case CaseFile::Measure:
            return QString::fromStdString(mVSampleCase::MeasurePath(root));
        case CaseFile::Plan:
            break;
        }
        return QString::fromStdString(mVSamplePlans::PlanPath(root, mVSamplePlans::AlignerPlanId));
    }
    QByteArray SpoiltContent(const QString& path) const
    {
        QFile file(path);
        switch (GetParam().spoil)
        {
        case Spoil::Cut:
            return file.open(QIODevice::ReadOnly) ? file.read(file.size() / 2) : QByteArray();
        case Spoil::Empty:
            return QByteArray();
        default:
            return "not a case file";
        }
    }

    std::unique_ptr<test_common::FifoWatchdog> m_fifo;
};

// Each failure shows its one warning; a failed measure file alone leaves the case opening.
TEST_P(MainWindowOpeningFailureTest, WarnsOnceAndOpensOnlyWhatItMay)
{
    const OpeningFailure& c = GetParam();
    const QStringList warnings =
        c.warning ? QStringList{QString::fromUtf8(c.warning)} : QStringList();
    // Downloads and unpacked archives land in temporary folders: for a full disk these lie on
    // a disk with no room for a case, or with inodes for the download's folder and file
    // (server road) and none for the folder the archive unpacks into, or that cannot be
    // written.
    std::optional<test_common::SmallDisk> disk;
    std::optional<test_common::TemporaryFolderAt> temporary;
    const auto fillDisk = [&]
    {
        switch (c.spoil)
        {
        case Spoil::DiskFull:
            disk.emplace();
            break;
        case Spoil::NoInodeLeft:
            disk.emplace(64 << 20, c.road == Road::Server ? 3 : 1);
            break;
        case Spoil::ReadOnlyDisk:
            disk.emplace(16384, 0, true);
            break;
        default:
            return true;
        }
        if (disk->Path().empty())
            return false;
        temporary.emplace(QString::fromStdString(disk->Path()));
        return true;
    };
    switch (c.road)
    {
    case Road::Server:
    {
        SpoilServerRecord();
        if (!fillDisk())
            GTEST_SKIP() << "a small disk of our own needs root";
        const ModalAnswerer answers(Ok(2));
        window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                         QStringLiteral("-1"));
        EXPECT_EQ(answers.Texts(), warnings) << answers.Texts().join('|').toStdString();
        EXPECT_EQ(CaseTabsShown(), c.opens ? 1 : 0);
        EXPECT_EQ(window->GetCaseTabs().keys(), c.opens ? QList<int>{1} : QList<int>());
        EXPECT_EQ(mVCurrentCase::GetInstance()->GetPlanId(), c.opens ? kAligner : QString());
        break;
    }
    case Road::SecondPlan:
    {
        window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                         QStringLiteral("-1"));
        ModelTabView* tab = window->GetCurrentCaseTab();
        ASSERT_NE(tab, nullptr);
        const QString planUrl = SpoilSecondPlan();
        const ModalAnswerer answers(Ok(2));
        window->viewMultiPlan(planUrl);
        EXPECT_EQ(answers.Texts(), warnings) << answers.Texts().join('|').toStdString();
        EXPECT_EQ(tab->GetSecondView()->GetModel()->GetPlanMgr().GetActivePlan(), nullptr);
        break;
    }
    case Road::Local:
    {
        const QString folder = SpoilLocalCase();
        ASSERT_FALSE(folder.isEmpty());
        if (!fillDisk())
            GTEST_SKIP() << "a small disk of our own needs root";
        const ModalAnswerer answers(Ok(2));
        window->OpenLocalCase(folder);
        if (m_fifo)
        {
            EXPECT_FALSE(m_fifo->Stop()) << "the FIFO was opened";
        }
        EXPECT_EQ(answers.Texts(), warnings) << answers.Texts().join('|').toStdString();
        EXPECT_EQ(window->GetCurrentCaseTab() != nullptr, c.opens);
        EXPECT_EQ(CaseTabsShown(), c.opens ? 1 : 0);
        break;
    }
    }
    EXPECT_FALSE(window->IsBusy());
    for (const QJsonValue request : s_server->Requests())
        EXPECT_NE(request.toObject().value(QStringLiteral("ended")).toString(), "server")
            << "the stand-in gave up before the client did";
}

INSTANTIATE_TEST_SUITE_P(
    Failures, MainWindowOpeningFailureTest,
    ::testing::Values(
        OpeningFailure{"ServerModelWithoutAddress", Road::Server, CaseFile::Model, Spoil::NoAddress,
                       "Please complete the model preprocessing first", false},
        OpeningFailure{"ServerModelNotFound", Road::Server, CaseFile::Model, Spoil::NotFound,
                       "模型文件下载失败\n服务器拒绝了请求（状态码 404）", false},
        OpeningFailure{"ServerModelTrickles", Road::Server, CaseFile::Model, Spoil::Trickles,
                       "模型文件下载失败\n服务器响应超时", false},
        OpeningFailure{"ServerModelOnAFullDisk", Road::Server, CaseFile::Model, Spoil::DiskFull,
                       "模型文件下载失败\n磁盘已满", false},
        OpeningFailure{"ServerModelZipWithNoInodeLeft", Road::Server, CaseFile::Model,
                       Spoil::NoInodeLeft, "模型文件打开失败\n磁盘已满", false},
        OpeningFailure{"ServerModelOnAReadOnlyDisk", Road::Server, CaseFile::Model,
                       Spoil::ReadOnlyDisk,
                       "模型文件下载失败\nThe temporary folder cannot be written", false},
        OpeningFailure{"ServerModelUnreadable", Road::Server, CaseFile::Model, Spoil::NotReadable,
                       "模型文件打开失败\n20240917-C0001.mvd：文件已损坏或不完整", false},
        OpeningFailure{"ServerModelEmpty", Road::Server, CaseFile::Model, Spoil::Empty,
                       "模型文件打开失败\n20240917-C0001.mvd：文件已损坏或不完整", false},
        OpeningFailure{"ServerMeasureWithoutAddress", Road::Server, CaseFile::Measure,
                       Spoil::NoAddress, nullptr, true},
        OpeningFailure{"ServerMeasureNotFound", Road::Server, CaseFile::Measure, Spoil::NotFound,
                       "测量文件下载失败\n服务器拒绝了请求（状态码 404）", true},
        OpeningFailure{"ServerMeasureUnreadable", Road::Server, CaseFile::Measure,
                       Spoil::NotReadable,
                       "测量文件打开失败\n20240917-C0001.mvm：文件已损坏或不完整", true},
        OpeningFailure{"ServerPlanWithoutAddress", Road::Server, CaseFile::Plan, Spoil::NoAddress,
                       "方案文件下载失败\n服务器未提供文件地址", false},
        OpeningFailure{"ServerPlanNotFound", Road::Server, CaseFile::Plan, Spoil::NotFound,
                       "方案文件下载失败\n服务器拒绝了请求（状态码 404）", false},
        OpeningFailure{"ServerPlanUnreadable", Road::Server, CaseFile::Plan, Spoil::NotReadable,
                       "方案文件打开失败\n20240917-C0001-sample-aligner.mvp：文件已损坏或不完整",
                       false},
        OpeningFailure{"ServerPlanEmpty", Road::Server, CaseFile::Plan, Spoil::Empty,
                       "方案文件打开失败\n20240917-C0001-sample-aligner.mvp：文件已损坏或不完整",
                       false},
        OpeningFailure{"SecondModelWithoutAddress", Road::SecondPlan, CaseFile::Model,
                       Spoil::NoAddress, "未找到模型文件", false},
        OpeningFailure{"SecondModelWhileTheServerIsStopped", Road::SecondPlan, CaseFile::Model,
                       Spoil::ServerStopped, "模型文件下载失败\n无法连接服务器", false},
        OpeningFailure{"SecondModelNotFound", Road::SecondPlan, CaseFile::Model, Spoil::NotFound,
                       "模型文件下载失败\n服务器拒绝了请求（状态码 404）", false},
        OpeningFailure{"SecondModelUnreadable", Road::SecondPlan, CaseFile::Model,
                       Spoil::NotReadable,
                       "模型文件打开失败\n20240917-C0001.mvd：文件已损坏或不完整", false},
        OpeningFailure{"SecondMeasureWithoutAddress", Road::SecondPlan, CaseFile::Measure,
                       Spoil::NoAddress, "未找到测量文件", false},
        OpeningFailure{"SecondMeasureNotFound", Road::SecondPlan, CaseFile::Measure,
                       Spoil::NotFound, "测量文件下载失败\n服务器拒绝了请求（状态码 404）", false},
        OpeningFailure{"SecondMeasureUnreadable", Road::SecondPlan, CaseFile::Measure,
                       Spoil::NotReadable,
                       "测量文件打开失败\n20240917-C0001.mvm：文件已损坏或不完整", false},
        OpeningFailure{"SecondPlanWithoutAddress", Road::SecondPlan, CaseFile::Plan,
                       Spoil::NoAddress, "方案文件下载失败\n服务器未提供文件地址", false},
        OpeningFailure{"SecondPlanNotFound", Road::SecondPlan, CaseFile::Plan, Spoil::NotFound,
                       "方案文件下载失败\n服务器拒绝了请求（状态码 404）", false},
        OpeningFailure{"SecondPlanFromAStoppedServer", Road::SecondPlan, CaseFile::Plan,
                       Spoil::ServerStopped, "方案文件下载失败\n无法连接服务器", false},
        OpeningFailure{"SecondPlanTrickles", Road::SecondPlan, CaseFile::Plan, Spoil::Trickles,
                       "方案文件下载失败\n服务器响应超时", false},
        OpeningFailure{"SecondPlanUnreadable", Road::SecondPlan, CaseFile::Plan, Spoil::NotReadable,
                       "方案文件打开失败\n20240917-C0001-sample-bracket.mvp：文件已损坏或不完整",
                       false},
        OpeningFailure{"LocalModelMissing", Road::Local, CaseFile::Model, Spoil::NoAddress,
                       "请先完成模型预处理\n20240917-C0001.mvd：文件不存在", false},
        OpeningFailure{"LocalModelUnreadable", Road::Local, CaseFile::Model, Spoil::NotReadable,
                       "预处理文件打开失败\n20240917-C0001.mvd：文件已损坏或不完整", false},
        OpeningFailure{"LocalModelZipOnAFullDisk", Road::Local, CaseFile::Model, Spoil::DiskFull,
                       "预处理文件打开失败\n磁盘已满", false},
        OpeningFailure{"LocalModelZipWithNoInodeLeft", Road::Local, CaseFile::Model,
                       Spoil::NoInodeLeft, "预处理文件打开失败\n磁盘已满", false},
        OpeningFailure{"LocalModelZipOnAReadOnlyDisk", Road::Local, CaseFile::Model,
                       Spoil::ReadOnlyDisk,
                       "预处理文件打开失败\nThe temporary folder cannot be written", false},
        OpeningFailure{"LocalModelCut", Road::Local, CaseFile::Model, Spoil::Cut,
                       "预处理文件打开失败\n20240917-C0001.mvd：文件已损坏或不完整", false},
        OpeningFailure{"LocalModelEmpty", Road::Local, CaseFile::Model, Spoil::Empty,
                       "预处理文件打开失败\n20240917-C0001.mvd：文件已损坏或不完整", false},
        OpeningFailure{"LocalMeasureUnreadable", Road::Local, CaseFile::Measure, Spoil::NotReadable,
                       "测量文件打开失败\n20240917-C0001.mvm：文件已损坏或不完整", false},
        OpeningFailure{"LocalPlanCut", Road::Local, CaseFile::Plan, Spoil::Cut,
                       "方案文件打开失败\n20240917-C0001-sample-aligner.mvp：文件已损坏或不完整",
                       true},
        OpeningFailure{"LocalPlanEmpty", Road::Local, CaseFile::Plan, Spoil::Empty,
                       "方案文件打开失败\n20240917-C0001-sample-aligner.mvp：文件已损坏或不完整",
                       true},
        OpeningFailure{"LocalModelFifo", Road::Local, CaseFile::Model, Spoil::Fifo,
                       "预处理文件打开失败\n20240917-C0001.mvd：文件无法读取", false},
        OpeningFailure{"LocalMeasureFifo", Road::Local, CaseFile::Measure, Spoil::Fifo,
                       "测量文件打开失败\n20240917-C0001.mvm：文件无法读取", false},
        OpeningFailure{"LocalPlanLinkedToAFifo", Road::Local, CaseFile::Plan, Spoil::Fifo,
                       "方案文件打开失败\nlinked.mvp：文件无法读取", true}),
    [](const ::testing::TestParamInfo<OpeningFailure>& info)
    { return std::string(info.param.name); });

// --- closing the window while a case opens -------------------------------------------------

// What the opening waits for when the window is closed: the case record's reply, the model's
// download or the photos' downloads, each trickling from the stand-in, or the decoding of a
// case folder's slow photos.
enum class Waited
{
    CaseRecord,
    ModelDownload,
    PhotoDownloads,
    PhotoDecoding
};

struct ClosingDuringOpening
{
    const char* name;
    Waited waited;
};

void PrintTo(const ClosingDuringOpening& c, std::ostream* os)
{
    *os << c.name;
}

class MainWindowClosingTest : public MainWindowTest,
                              public ::testing::WithParamInterface<ClosingDuringOpening>
{
protected:
    // The stand-in and the folder set up for the case; the opening to run.
    std::function<void()> PrepareOpening()
    {
        const auto viewPlan = [this]
        {
            window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                             QStringLiteral("-1"));
        };
        switch (GetParam().waited)
        {
        case Waited::CaseRecord:
            SetApiRoot(s_server->Url(QStringLiteral("/mode/trickle")));
            return viewPlan;
        case Waited::ModelDownload:
        {
            const stCaseWebCheckData data =
                mVRestfulApi::GetInstance()->QueryCaseWebCheckData(kAligner, kCase);
            s_server->Canned(QStringLiteral("/Case/queryCaseWebCheckData"),
                             WebCheckRecord(WithMode(data.dentalSegmentationEntity.dentalPath,
                                                     QStringLiteral("trickle")),
                                            data.diagnosisEntity.diagnosisFile,
                                            data.treatmentEntity.treatmentPath));
            return viewPlan;
        }
        case Waited::PhotoDownloads:
        {
            QJsonObject recipe;
            for (int key = 1; key <= 11; ++key)
                recipe.insert(QStringLiteral("photo%1").arg(key),
                              s_server->Url(QStringLiteral("/mode/trickle/photo/%1.jpg").arg(key)));
            s_server->Canned(QStringLiteral("/Recipe/loadCaseRawData"),
                             Compact({{QStringLiteral("resultCode"), 200},
                                      {QStringLiteral("success"), true},
                                      {QStringLiteral("message"), QStringLiteral("ok")},
                                      {QStringLiteral("data"),
                                       QJsonObject{{QStringLiteral("recipe"), recipe}}}}));
            return viewPlan;
        }
        case Waited::PhotoDecoding:
            break;
        }
        const QString folder = LocalCopy(QString::fromLatin1(GetParam().name));
        // Among the slowest photos the bounds admit.
        const QByteArray slow = RefinementScansJpeg(10000, kAdmittedRefinementScans);
        for (const QFileInfo& photo :
             QDir(folder).entryInfoList({QStringLiteral("*.jpg")}, QDir::Files))
            if (!Overwrite(photo.absoluteFilePath(), slow))
                return {};
        return [this, folder] { window->OpenLocalCase(folder); };
    }
    // True once the opening waits for what the case is about: the photos come after the case
    // record has been written.
    bool Waiting() const
    {
        const bool photos = GetParam().waited == Waited::PhotoDownloads ||
                            GetParam().waited == Waited::PhotoDecoding;
        return window->IsBusy() &&
               (!photos || !mVCurrentCase::GetInstance()->GetCaseNo().isEmpty());
    }
};

// Closing the window while a case opens calls the opening off: what it waits for is aborted or
// abandoned, it unwinds without showing anything, and the window closes; nothing it downloaded
// or unpacked is left in the temporary folder.
TEST_P(MainWindowClosingTest, CallsTheOpeningOffAndCloses)
{
    const QString temporary =
        QString::fromStdString(s_scratch->File(GetParam().name)) + QStringLiteral("-tmp");
    ASSERT_TRUE(QDir().mkpath(temporary));
    const std::function<void()> open = PrepareOpening();
    ASSERT_TRUE(open);
    const test_common::TemporaryFolderAt temporaryFolder(temporary);
    const ModalAnswerer answers(Ok(2));
    DebugLines lines;
    QElapsedTimer sinceClose;
    QElapsedTimer sinceWaiting;
    bool closedAtOnce = false;
    // Closed a little after the opening has begun to wait, as a user does.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window.get(),
                     [&]
                     {
                         if (!sinceWaiting.isValid() && Waiting())
                             sinceWaiting.start();
                         if (!sinceWaiting.isValid() || sinceWaiting.elapsed() < 300)
                             return;
                         poll.stop();
                         sinceClose.start();
                         closedAtOnce = window->close();
                     });
    poll.start(10);
    open();
    const qint64 unwoundMs = sinceClose.isValid() ? sinceClose.elapsed() : -1;
    poll.stop();

    ASSERT_TRUE(sinceClose.isValid()) << "the opening ended before the window was closed";
    // The opening still ran below the close: the window went only once it had unwound.
    EXPECT_FALSE(closedAtOnce);
    // Far below the stand-in's 20 s of trickle or the photos' decoding.
    EXPECT_LT(unwoundMs, 8000);
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 5000));
    EXPECT_FALSE(window->IsBusy());
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_EQ(CaseTabsShown(), 0);
    EXPECT_TRUE(mVCurrentCase::GetInstance()->GetPhoto().isEmpty());
    if (GetParam().waited == Waited::PhotoDecoding)
    {
        EXPECT_TRUE(lines.Saw(QStringLiteral("photo refused: its decoding was called off")))
            << qPrintable(lines.All());
    }
    EXPECT_TRUE(QDir(temporary).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << QDir(temporary)
               .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
               .join(' ')
               .toStdString();
    // Every request hung up by the client, none given up by the stand-in.
    for (const QJsonValue request : s_server->Requests())
        EXPECT_NE(request.toObject().value(QStringLiteral("ended")).toString(), "server");
}

INSTANTIATE_TEST_SUITE_P(
    Closings, MainWindowClosingTest,
    ::testing::Values(ClosingDuringOpening{"CaseRecordTrickles", Waited::CaseRecord},
                      ClosingDuringOpening{"ModelDownloadTrickles", Waited::ModelDownload},
                      ClosingDuringOpening{"PhotoDownloadsTrickle", Waited::PhotoDownloads},
                      ClosingDuringOpening{"CaseFolderPhotosDecodeSlowly", Waited::PhotoDecoding}),
    [](const ::testing::TestParamInfo<ClosingDuringOpening>& info)
    { return std::string(info.param.name); });

// --- an opening not agreed to, or failed, leaves the open case ------------------------------

enum class Folder
{
    Sample,
    Unreadable, // its model file is no model
    Unnamed,    // its parent folder's name has no '-'
};

struct KeptCase
{
    const char* name;
    ModalAnswerer::Handler answer; // to the question whether the open case may close
    Folder folder;
    const char* warning; // after the question (instead of it for an unnamed folder), or null
};

void PrintTo(const KeptCase& c, std::ostream* os)
{
    *os << c.name;
}

class MainWindowKeptCaseTest : public MainWindowTest, public ::testing::WithParamInterface<KeptCase>
{
protected:
    QString Folder()
    {
        const QString name = QString::fromLatin1(GetParam().name);
        switch (GetParam().folder)
        {
        case Folder::Sample:
            return LocalCopy(name);
        case Folder::Unreadable:
        {
            const QString folder = LocalCopy(name);
            return Overwrite(QString::fromStdString(mVSampleCase::ModelPath(folder.toStdString())),
                             "not a case file")
                       ? folder
                       : QString();
        }
        case Folder::Unnamed:
            break;
        }
        const QString parent =
            QString::fromStdString(s_scratch->File(GetParam().name)) + QStringLiteral("/plain");
        QDir().mkpath(parent);
        CopyFolder(s_server->CaseFolder(), parent);
        return parent + QLatin1Char('/') + QLatin1String(mVSampleCase::CaseNo);
    }
};

// Nothing of the open case changes before the user agreed and the other case has opened:
// not its tab, its title, nor the current-case record; the same case asks nothing later.
TEST_P(MainWindowKeptCaseTest, LocalFolderNotOpenedLeavesTheOpenCase)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* open = window->GetCurrentCaseTab();
    ASSERT_NE(open, nullptr);
    const mVCurrentCase& record = *mVCurrentCase::GetInstance();
    ASSERT_EQ(open->GetTitle(), QStringLiteral("Sample | p1"));
    const QString root = record.GetCaseRoot().path();
    const QString folder = Folder();
    ASSERT_FALSE(folder.isEmpty());

    QStringList shown;
    // A folder not named after its patient is told before the open case is offered for
    // closing: no question is asked that its answer could not keep.
    if (GetParam().folder != Folder::Unnamed)
        shown << QStringLiteral("当前病例将被关闭，是否继续？");
    if (GetParam().warning)
        shown << QString::fromUtf8(GetParam().warning);
    {
        const ModalAnswerer answers({GetParam().answer, PressButton(QMessageBox::Ok)});
        window->OpenLocalCase(folder);
        EXPECT_EQ(answers.Texts(), shown) << answers.Texts().join('|').toStdString();
    }
    EXPECT_EQ(window->GetCurrentCaseTab(), open);
    EXPECT_EQ(window->GetTabWidget()->currentWidget(), open);
    EXPECT_EQ(window->GetCaseTabs().keys(), QList<int>{1});
    EXPECT_EQ(CaseTabsShown(), 1);
    EXPECT_EQ(open->GetTitle(), QStringLiteral("Sample | p1"));
    EXPECT_EQ(record.GetPatientNo(), QStringLiteral("p1"));
    EXPECT_EQ(record.GetCaseNo(), kCase);
    EXPECT_EQ(record.GetPlanId(), kAligner);
    EXPECT_EQ(record.GetCaseRoot().path(), root);
    EXPECT_FALSE(window->IsBusy());

    const ModalAnswerer again(Ok(1));
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kBracket,
                     QStringLiteral("-1"));
    EXPECT_TRUE(again.Texts().isEmpty()) << again.Texts().join('|').toStdString();
    EXPECT_EQ(CaseTabsShown(), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, MainWindowKeptCaseTest,
    ::testing::Values(
        KeptCase{"No", PressButton(QMessageBox::No), Folder::Sample, nullptr},
        KeptCase{"Escape", PressKey(Qt::Key_Escape), Folder::Sample, nullptr},
        // A hurried Enter keeps the case: Yes is no default of a question that closes it.
        KeptCase{"Enter", PressKey(Qt::Key_Return), Folder::Sample, nullptr},
        KeptCase{"YesButTheModelDoesNotOpen", PressButton(QMessageBox::Yes), Folder::Unreadable,
                 "预处理文件打开失败\n20240917-C0001.mvd：文件已损坏或不完整"},
        KeptCase{"FolderNotNamedAfterThePatientIsToldFirst", PressButton(QMessageBox::Yes),
                 Folder::Unnamed, "确认文件夹名称: 病例编号-患者姓名"}),
    [](const ::testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

// Enter on the question of another server case keeps the open one as well.
TEST_F(MainWindowTest, EnterOnTheQuestionOfAnotherCaseKeepsTheOpenOne)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* open = window->GetCurrentCaseTab();
    ASSERT_NE(open, nullptr);
    const ModalAnswerer answers({PressKey(Qt::Key_Return), PressButton(QMessageBox::Ok)});
    window->ViewPlan(QStringLiteral("p2"), QStringLiteral("Other"), kOtherCase,
                     QString::number((kSampleCaseId + 1) * 100 + 1), QStringLiteral("-1"));
    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral(
                                   "The current case will be closed. Do you want to continue?")});
    EXPECT_EQ(window->GetCurrentCaseTab(), open);
    EXPECT_EQ(CaseTabsShown(), 1);
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetCaseNo(), kCase);
}

// Another server case that fails to open after Yes leaves the open one as well.
TEST_F(MainWindowTest, OtherCaseThatFailsToOpenKeepsTheOpenOne)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* open = window->GetCurrentCaseTab();
    ASSERT_NE(open, nullptr);
    s_server->Canned(QStringLiteral("/Case/queryCaseWebCheckData"),
                     WebCheckRecord(s_server->Url(QStringLiteral("/mode/http404/model.mvd")),
                                    QString(), QString()));
    const ModalAnswerer answers({PressButton(QMessageBox::Yes), PressButton(QMessageBox::Ok)});
    window->ViewPlan(QStringLiteral("p2"), QStringLiteral("Other"), kOtherCase,
                     QString::number((kSampleCaseId + 1) * 100 + 1), QStringLiteral("-1"));
    ASSERT_EQ(answers.Texts().size(), 2) << answers.Texts().join('|').toStdString();
    EXPECT_TRUE(answers.Texts().back().startsWith(QStringLiteral("模型文件下载失败")));
    EXPECT_EQ(window->GetCurrentCaseTab(), open);
    EXPECT_EQ(window->GetTabWidget()->currentWidget(), open);
    EXPECT_EQ(window->GetCaseTabs().keys(), QList<int>{1});
    EXPECT_EQ(CaseTabsShown(), 1);
    EXPECT_EQ(open->GetTitle(), QStringLiteral("Sample | p1"));
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetCaseNo(), kCase);
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetPlanId(), kAligner);
}

std::string RoadName(const ::testing::TestParamInfo<Road>& info)
{
    const char* const names[] = {"Server", "SecondPlan", "Local"};
    return names[static_cast<int>(info.param)];
}

class MainWindowZippedModelTest : public MainWindowTest, public ::testing::WithParamInterface<Road>
{
};

// A model file may come as a zip archive holding it alone, on every road.
TEST_P(MainWindowZippedModelTest, OpensTheModelInTheArchive)
{
    const ModalAnswerer answers(Ok(2));
    const mVModel* model = nullptr;
    if (GetParam() == Road::Local)
    {
        const QString folder = LocalCopy(QStringLiteral("zipped"));
        const QString path = QString::fromStdString(mVSampleCase::ModelPath(folder.toStdString()));
        const QString zip = folder + QStringLiteral("/model.zip");
        ASSERT_TRUE(WriteZip(zip, {QFileInfo(path).fileName()}, path));
        ASSERT_TRUE(QFile::remove(path) && QFile::rename(zip, path));
        window->OpenLocalCase(folder);
        ASSERT_NE(window->GetCurrentCaseTab(), nullptr);
        model = window->GetCurrentCaseTab()->GetFirstView()->GetModel();
    }
    else
    {
        SetApiRoot(s_server->Url(QStringLiteral("/mode/zipmodel")));
        window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                         QStringLiteral("-1"));
        ModelTabView* tab = window->GetCurrentCaseTab();
        ASSERT_NE(tab, nullptr);
        model = tab->GetFirstView()->GetModel();
        if (GetParam() == Road::SecondPlan)
        {
            QString planUrl;
            ASSERT_TRUE(mVRestfulApi::GetInstance()->QueryPlanFileUrl(kBracket, planUrl));
            window->viewMultiPlan(planUrl);
            model = tab->GetSecondView()->GetModel();
        }
    }
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_FALSE(model->GetTeeth().empty());
}

INSTANTIATE_TEST_SUITE_P(Zipped, MainWindowZippedModelTest,
                         ::testing::Values(Road::Server, Road::SecondPlan, Road::Local), RoadName);

// A plan already in the new model under the treatment id is made active, not downloaded. The
// model has nothing but its files when it opens, so the plan is read into it while the measure
// file's warning is open.
TEST_F(MainWindowTest, PlanAlreadyInTheModelIsNotDownloaded)
{
    const stCaseWebCheckData data =
        mVRestfulApi::GetInstance()->QueryCaseWebCheckData(kAligner, kCase);
    const QString planUrl = data.treatmentEntity.treatmentPath;
    ASSERT_FALSE(planUrl.isEmpty());
    s_server->Canned(
        QStringLiteral("/Case/queryCaseWebCheckData"),
        WebCheckRecord(data.dentalSegmentationEntity.dentalPath,
                       WithMode(data.diagnosisEntity.diagnosisFile, QStringLiteral("http404")),
                       planUrl));
    mVPlan* known = nullptr;
    const ModalAnswerer answers(
        {[&](QWidget* modal)
         {
             mVModel& model = *window->GetCurrentCaseTab()->GetFirstView()->GetModel();
             known = model.OpenPlanFile(mVSamplePlans::PlanPath(
                 s_server->CaseFolder().toStdString(), mVSamplePlans::AlignerPlanId));
             if (known)
                 known->SetId(kAligner.toStdString());
             PressButton(QMessageBox::Ok)(modal);
         }});
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));

    ASSERT_NE(known, nullptr);
    EXPECT_EQ(answers.Texts(),
              QStringList{QStringLiteral("测量文件下载失败\n服务器拒绝了请求（状态码 404）")});
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(PlanCount(*tab), 1);
    EXPECT_EQ(tab->GetFirstView()->GetModel()->GetPlanMgr().GetActivePlan(), known);
    EXPECT_EQ(CaseTabsShown(), 1);
    for (const QJsonValue& request : s_server->Requests())
        EXPECT_NE(request.toObject().value(QStringLiteral("path")).toString(),
                  QUrl(planUrl).path());
}

TEST(MainWindowWorkbench, OpenCaseButtonOnlyWithOfflineSupportAndNoCloseButton)
{
    for (const bool offline : {true, false})
    {
        QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("supportOffline"),
                          offline ? QStringLiteral("#1") : QStringLiteral("#0"));
        settings.sync();
        MainWindow window;
        QList<int> ids;
        for (const mVImageButton* button : window.GetWebView()->GetTabButtons())
            ids << button->GetId();
        EXPECT_EQ(ids, offline ? (QList<int>{1001, 1002}) : QList<int>{1002});
        EXPECT_EQ(window.GetTabWidget()->tabBar()->tabButton(0, QTabBar::RightSide), nullptr);
        EXPECT_EQ(window.GetTabWidget()->tabText(0), QStringLiteral("我的工作台"));
    }
}

int PageLoads(const test_framework::CaseStandIn& server, const QString& path)
{
    int loads = 0;
    for (const QJsonValue& request : server.Requests())
        loads += request.toObject().value(QStringLiteral("path")).toString() == path;
    return loads;
}

// The workbench's buttons as clicked: 1002 loads the page again; 1001 asks for a folder in
// the work folder and opens it as a local case, and a cancelled dialog opens nothing.
TEST_F(MainWindowTest, WorkbenchButtonsReloadThePageAndOpenACaseFolder)
{
    const QString page = QStringLiteral("/workbench-page");
    s_server->CannedBytes(page, "<html><body>workbench</body></html>", 200,
                          QStringLiteral("text/html"));
    {
        QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"),
                           QSettings::IniFormat);
        settings.setValue(QStringLiteral("supportOffline"), QStringLiteral("#1"));
        settings.setValue(QStringLiteral("webUrl"), s_server->Url(page));
    }
    const QString work = QString::fromStdString(s_scratch->File("work"));
    ASSERT_TRUE(QDir().mkpath(work));
    mVSystemConfig::GetInstance()->SetWorkDir(work);
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto button = [this](int id) -> mVImageButton*
    {
        for (mVImageButton* b : window->GetWebView()->GetTabButtons())
            if (b->GetId() == id)
                return b;
        return nullptr;
    };
    ASSERT_NE(button(1001), nullptr);
    ASSERT_NE(button(1002), nullptr);

    // The page's own load, then the one the button asks for.
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageLoads(*s_server, page) >= 1; }, 60000));
    button(1002)->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return PageLoads(*s_server, page) >= 2; }, 60000));

    const QString folder = LocalCopy(QStringLiteral("clicked"));
    QString caption;
    QString startFolder;
    const auto chooseInto = [&](const QString& chosen)
    {
        return [&, chosen](QWidget* modal)
        {
            if (auto* dialog = qobject_cast<QFileDialog*>(modal))
            {
                caption = dialog->windowTitle();
                startFolder = dialog->directory().absolutePath();
            }
            ChooseFile(chosen)(modal);
        };
    };
    {
        const ModalAnswerer cancel({chooseInto(QString())});
        button(1001)->click();
        EXPECT_EQ(cancel.Answered(), 1);
    }
    EXPECT_EQ(caption, QStringLiteral("打开病例"));
    EXPECT_EQ(startFolder, QDir(work).absolutePath());
    EXPECT_EQ(window->GetCurrentCaseTab(), nullptr);

    const ModalAnswerer choose({chooseInto(folder), PressButton(QMessageBox::Ok)});
    button(1001)->click();
    EXPECT_TRUE(choose.Texts().isEmpty()) << choose.Texts().join('|').toStdString();
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetCaseRoot().absolutePath(), folder);
    ASSERT_NE(window->GetCurrentCaseTab(), nullptr);
    EXPECT_EQ(window->GetTabWidget()->currentWidget(), window->GetCurrentCaseTab());
    EXPECT_EQ(CaseTabsShown(), 1);
}

TEST(MainWindowBracketKit, OnlyAPlainFileNameIsLookedUp)
{
    for (const char* id : {"", ".", "..", "../x", "a/b", "a\\b", "/etc/passwd"})
        EXPECT_FALSE(MainWindow::LoadBracketKitZip(QString::fromLatin1(id))) << id;
    for (const char* id : {"../x", ".."})
        EXPECT_FALSE(MainWindow::LoadMultiBracketKitZip(QString::fromLatin1(id))) << id;
}

TEST_F(MainWindowTest, SecondPlanLoadsTwiceIntoTheSecondView)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    QString planUrl;
    ASSERT_TRUE(mVRestfulApi::GetInstance()->QueryPlanFileUrl(kBracket, planUrl));

    const ModalAnswerer answers(Ok(2));
    window->viewMultiPlan(planUrl);
    window->viewMultiPlan(planUrl);
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    mVModel* second = tab->GetSecondView()->GetModel();
    EXPECT_FALSE(second->GetTeeth().empty());
    EXPECT_NE(second->GetPlanMgr().GetActivePlan(), nullptr);
    EXPECT_FALSE(window->IsBusy());
}

// --- the multi-plan page -----------------------------------------------------------------

// The plan menu as text: each submenu's title, then its actions' titles indented.
QStringList MenuTree(const QMenu& menu)
{
    QStringList tree;
    for (const QAction* group : menu.actions())
    {
        tree << group->text();
        for (const QAction* plan : group->menu()->actions())
            tree << QStringLiteral("  ") + plan->text();
    }
    return tree;
}

// The page as the tab's multi-plan button opens it.
MultiPlanPage* OpenMultiPlanPage(ModelTabView& tab)
{
    return ClickToolButton(tab, BtnMultiPlan)
               ? qobject_cast<MultiPlanPage*>(tab.GetFirstView()->GetActivePage())
               : nullptr;
}

bool ShowsStageOf(const ModelView& view, bool aligner)
{
    mVPlan* plan = view.GetModel()->GetPlanMgr().GetActivePlan();
    const mVPlanStage* stage = plan ? plan->GetActiveStage() : nullptr;
    return aligner ? dynamic_cast<const mVAlignerStage*>(stage) != nullptr
                   : dynamic_cast<const mVBracketStage*>(stage) != nullptr;
}

// From the button through the page's signal and the tab's to the window, which loads the
// plan into the second view: the first of the list at once, another when it is picked.
TEST_F(MainWindowTest, MultiPlanPageLoadsTheFirstPlanThenThePickedOne)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    const mVPlan* current = tab->GetFirstView()->GetModel()->GetPlanMgr().GetActivePlan();
    ASSERT_NE(current, nullptr);
    const ModalAnswerer answers(Ok(2));

    MultiPlanPage* page = OpenMultiPlanPage(*tab);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->GetPlanNameLabel()->text(), QString::fromLocal8Bit(current->GetName().c_str()));
    QMenu& menu = *page->GetPlanMenu();
    EXPECT_EQ(MenuTree(menu), (QStringList{QStringLiteral("Plan1"), QStringLiteral("  V1"),
                                           QStringLiteral("  V2")}));
    EXPECT_EQ(menu.title(), QStringLiteral("Plan1-V1"));
    EXPECT_TRUE(ShowsStageOf(*tab->GetSecondView(), true));

    menu.actions().at(0)->menu()->actions().at(1)->trigger();
    EXPECT_EQ(menu.title(), QStringLiteral("Plan1-V2"));
    EXPECT_TRUE(ShowsStageOf(*tab->GetSecondView(), false));
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
}

// A plan's name of a million characters shows cut short with "…"; the plan keeps it whole.
TEST_F(MainWindowTest, MultiPlanPageShowsALongPlanNameCut)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    mVPlan* current = tab->GetFirstView()->GetModel()->GetPlanMgr().GetActivePlan();
    ASSERT_NE(current, nullptr);
    const std::string huge(1000000, 'n');
    current->SetName(huge);
    const ModalAnswerer answers(Ok(2));

    MultiPlanPage* page = OpenMultiPlanPage(*tab);
    ASSERT_NE(page, nullptr);
    const QString shown = page->GetPlanNameLabel()->text();
    EXPECT_GT(shown.size(), 100);
    EXPECT_LT(shown.size(), 500);
    EXPECT_TRUE(shown.endsWith(QStringLiteral("nn\u2026"))) << shown.right(10).toStdString();
    EXPECT_EQ(current->GetName(), huge);
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
}

// Multi-plan in an older tab while a newer one was opened last: the picked plan is drawn in
// the older tab's second view, and the newer tab's hidden second view stays empty.
TEST_F(MainWindowTest, MultiPlanInAnOlderTabLoadsIntoThatTab)
{
    const ModalAnswerer answers(Ok(2));
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kBracket,
                     QStringLiteral("-1"));
    ASSERT_EQ(window->GetCaseTabs().keys(), (QList<int>{1, 2}));
    ModelTabView& older = *window->GetCaseTabs().value(1);
    ModelTabView& newer = *window->GetCaseTabs().value(2);
    window->GetTabWidget()->setCurrentWidget(&older);

    MultiPlanPage* page = OpenMultiPlanPage(older);
    ASSERT_NE(page, nullptr);
    page->GetPlanMenu()->actions().at(0)->menu()->actions().at(1)->trigger();
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_TRUE(newer.GetSecondView()->GetModel()->GetTeeth().empty());
    EXPECT_EQ(newer.GetSecondView()->GetModel()->GetPlanMgr().GetActivePlan(), nullptr);
    EXPECT_FALSE(newer.GetSecondStrip()->isVisibleTo(&newer));

    ModelView& second = *older.GetSecondView();
    EXPECT_TRUE(ShowsStageOf(second, false));
    EXPECT_TRUE(older.GetSecondStrip()->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return second.IsGLReady(); }, 30000));
    for (int fdi : {11, 41})
    {
        mVTooth* tooth = second.GetModel()->GetTooth(fdi);
        ASSERT_NE(tooth, nullptr) << fdi;
        EXPECT_TRUE(WhereDrawn(second, *tooth)) << fdi << " is not drawn";
    }
}

// --- a second plan that does not come ------------------------------------------------------

// What the second view shows before the cut, and how it came to show it. The case's list holds
// the aligner plan as V1 and the bracket plan as V2 of version 1.
enum class SecondPlanBefore
{
    FirstOfList, // the page's opening showed V1; V2 is picked
    Picked,      // the opening showed V1, V2 was picked and shown; V1 is picked again
    Nothing,     // the list's V1 has no address: the opening showed nothing; V2 is picked
    Reopened,    // V2 was picked and shown and the page closed; its opening again loads V1
};

// The waits of a picked plan's loading, in their order.
enum class SecondPlanWait
{
    ModelAddress,
    ModelFile,
    MeasureAddress,
    MeasureFile,
    PlanFile,
    None, // the picked plan has no address: nothing is asked
};

// How the wait ends: given up with the note's 取消 or with Escape, or the server refuses the
// request, or what it sends is no case file; or, without a wait, the plan has no address.
enum class WaitEnd
{
    GiveUp,
    Escape,
    Refused,
    NotACaseFile,
    NoAddress,
};

struct SecondPlanCut
{
    const char* name;
    SecondPlanBefore before;
    SecondPlanWait wait;
    WaitEnd end;
    const char* warning; // null: nothing is shown
};

void PrintTo(const SecondPlanCut& c, std::ostream* os)
{
    *os << c.name;
}

// The menu's name of what the second view shows: the list's plans by their kind, the menu's
// own title for an empty view.
std::string NameOfShown(const ModelView& view)
{
    const mVModel& model = *view.GetModel();
    if (model.GetTeeth().empty() && !model.GetPlanMgr().GetActivePlan())
        return "PlanSelect";
    if (ShowsStageOf(view, true))
        return "Plan1-V1";
    return ShowsStageOf(view, false) ? "Plan1-V2" : "(a plan of no entry)";
}

class SecondPlanCutTest : public MainWindowTest, public ::testing::WithParamInterface<SecondPlanCut>
{
protected:
    bool CutsV1() const
    {
        const SecondPlanBefore before = GetParam().before;
        return before == SecondPlanBefore::Picked || before == SecondPlanBefore::Reopened;
    }
    // The page's every opening first loads V1, which then fails for want of an address.
    bool FirstHasNoAddress() const
    {
        return GetParam().before == SecondPlanBefore::Nothing ||
               (GetParam().end == WaitEnd::NoAddress && CutsV1());
    }
    // The case's plan list as the page gets it, the plans' addresses as the server gives them
    // but where a row takes one away.
    QByteArray PlanList() const
    {
        mVRestfulApi& api = *mVRestfulApi::GetInstance();
        QString aligner;
        QString bracket;
        api.QueryPlanFileUrl(kAligner, aligner);
        api.QueryPlanFileUrl(kBracket, bracket);
        if (FirstHasNoAddress())
            aligner.clear();
        if (GetParam().end == WaitEnd::NoAddress && !CutsV1())
            bracket.clear();
        const QJsonArray plans{QJsonObject{{"treatmentVersion", 1}, {"treatmentPath", aligner}},
                               QJsonObject{{"treatmentVersion", 2}, {"treatmentPath", bracket}}};
        const QJsonArray groups{QJsonObject{
            {"confirmTag", 1}, {"treatmentVersionMain", 1}, {"treatmentEntityList", plans}}};
        return QJsonDocument(QJsonObject{{"resultCode", 200}, {"message", "ok"}, {"data", groups}})
            .toJson(QJsonDocument::Compact);
    }
    // The path of the request the wait waits for.
    QString WaitedPath() const
    {
        mVRestfulApi& api = *mVRestfulApi::GetInstance();
        QString url;
        switch (GetParam().wait)
        {
        case SecondPlanWait::ModelAddress:
            return QStringLiteral("/Case/queryCasePrepareModelLatest");
        case SecondPlanWait::MeasureAddress:
            return QStringLiteral("/Case/queryCaseDiagnosisList");
        case SecondPlanWait::ModelFile:
            api.QueryModelFileUrl(kCase, url, QString());
            break;
        case SecondPlanWait::MeasureFile:
            api.QueryMeasureFileUrl(kCase, url);
            break;
        case SecondPlanWait::PlanFile:
            api.QueryPlanFileUrl(CutsV1() ? kAligner : kBracket, url);
            break;
        case SecondPlanWait::None:
            return QString();
        }
        return QUrl(url).path();
    }
    bool GivesUp() const
    {
        return GetParam().end == WaitEnd::GiveUp || GetParam().end == WaitEnd::Escape;
    }
    // Gives the wait up through the window system, as a user does.
    void GiveUp() const
    {
        QWindow* handle = window->windowHandle();
        if (GetParam().end == WaitEnd::Escape)
            return QTest::keyClick(handle, Qt::Key_Escape);
        const QAbstractButton* button = window->GetWaitGiveUp();
        QTest::mouseClick(handle, Qt::LeftButton, {},
                          button->mapTo(window.get(), button->rect().center()));
    }
    // Brings the second view to what it shows before the cut; the page then open.
    MultiPlanPage* ShowBefore(ModelTabView& tab) const
    {
        MultiPlanPage* page = OpenMultiPlanPage(tab);
        if (!page || GetParam().before == SecondPlanBefore::FirstOfList ||
            GetParam().before == SecondPlanBefore::Nothing)
            return page;
        PickPlan(*page, 1);
        if (GetParam().before == SecondPlanBefore::Picked)
            return page;
        tab.EnterFunction(mVPage::OperCancel);
        return nullptr;
    }
    static void PickPlan(MultiPlanPage& page, int version)
    {
        page.GetPlanMenu()->actions().at(0)->menu()->actions().at(version)->trigger();
    }
};

// The panel that covers the whole widget over all it shows; null when none does.
const QLabel* Cover(QWidget& widget)
{
    const auto* panel = qobject_cast<QLabel*>(widget.childAt(widget.rect().center()));
    return panel && panel->isVisible() && panel->geometry() == widget.rect() ? panel : nullptr;
}

// The second view shows a plan of the list, or nothing; another plan is asked for (picked, or
// loaded by the page's opening), and one of its waits is given up or fails. Meanwhile the view
// shows that a plan loads, not the plan before; afterwards the second view's model and its
// plan are those of before, and the menu names exactly what it shows.
TEST_P(SecondPlanCutTest, LeavesTheSecondViewAsItWasWithTheMenuNamingIt)
{
    const SecondPlanCut& c = GetParam();
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    s_server->Canned(QStringLiteral("/Case/queryCaseTreatmentTreeData"), PlanList());
    const ModalAnswerer answers(Ok(3));
    MultiPlanPage* page = ShowBefore(*tab);
    const bool reopens = c.before == SecondPlanBefore::Reopened;
    ASSERT_EQ(page == nullptr, reopens);
    ModelView& second = *tab->GetSecondView();
    mVModel& model = *second.GetModel();
    const std::string shownBefore = NameOfShown(second);
    if (page)
    {
        ASSERT_EQ(page->GetPlanMenu()->title().toStdString(), shownBefore);
    }
    const mVPlan* shown = model.GetPlanMgr().GetActivePlan();
    const size_t plans = model.GetPlanMgr().GetPlanList().size();
    // Reading a model or a plan file into the model would overwrite its case record.
    mVCaseInfo marked = model.GetCaseInfo();
    marked.SetPatientName("shown before");
    model.SetCaseInfo(marked);
    EXPECT_EQ(Cover(second), nullptr);

    const QString path = WaitedPath();
    const int before = path.isEmpty() ? 0 : RequestsTo(path).size();
    QString viewDuring = QStringLiteral("(not covered)");
    bool stripCoveredDuring = false;
    QString titleDuring;
    std::optional<Watch> watch;
    if (GivesUp())
    {
        s_server->Hold(path);
        watch.emplace([&] { return RequestsTo(path).size() > before; },
                      [&]
                      {
                          if (const QLabel* cover = Cover(second))
                              viewDuring = cover->text();
                          stripCoveredDuring = Cover(*tab->GetSecondStrip()) != nullptr;
                          // A page that opens again is not yet the view's while it loads.
                          if (const auto* loading = tab->findChild<MultiPlanPage*>())
                              titleDuring = loading->GetPlanMenu()->title();
                          GiveUp();
                      });
    }
    else if (c.end == WaitEnd::Refused)
        s_server->Canned(path, "error", 500);
    else if (c.end == WaitEnd::NotACaseFile)
        s_server->CannedBytes(path, "not a case file", 200,
                              QStringLiteral("application/octet-stream"));
    if (reopens)
        page = OpenMultiPlanPage(*tab);
    else
        PickPlan(*page, CutsV1() ? 0 : 1);
    if (watch)
    {
        EXPECT_TRUE(watch->Done()) << "the wait was never held at " << path.toStdString();
        s_server->Release();
        EXPECT_EQ(viewDuring.toStdString(), "Downloading the second plan...");
        EXPECT_TRUE(stripCoveredDuring) << "the strip showed the steps of the plan before";
        EXPECT_EQ(titleDuring.toStdString(), shownBefore);
    }

    QStringList warnings;
    if (FirstHasNoAddress())
        warnings << QStringLiteral("方案文件下载失败\n服务器未提供文件地址");
    if (c.warning)
        warnings << QString::fromUtf8(c.warning);
    EXPECT_EQ(answers.Texts(), warnings) << answers.Texts().join('|').toStdString();
    EXPECT_EQ(NameOfShown(second), shownBefore);
    EXPECT_EQ(model.GetPlanMgr().GetActivePlan(), shown);
    EXPECT_EQ(model.GetPlanMgr().GetPlanList().size(), plans);
    EXPECT_EQ(model.GetCaseInfo().GetPatientName(), "shown before");
    EXPECT_EQ(Cover(second), nullptr);
    EXPECT_EQ(Cover(*tab->GetSecondStrip()), nullptr);
    EXPECT_FALSE(window->IsBusy());
    // Given up, the page's opening does not open it.
    if (reopens && GivesUp())
    {
        EXPECT_EQ(page, nullptr);
        EXPECT_FALSE(second.isVisible());
        return;
    }
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(tab->GetFirstView()->GetActivePage(), page);
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(page->GetPlanMenu()->title().toStdString(), NameOfShown(second))
        << "the menu does not name what the second view shows";
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, SecondPlanCutTest,
    ::testing::Values(
        SecondPlanCut{"ModelAddressGivenUp", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::ModelAddress, WaitEnd::GiveUp, nullptr},
        SecondPlanCut{"ModelFileGivenUp", SecondPlanBefore::FirstOfList, SecondPlanWait::ModelFile,
                      WaitEnd::GiveUp, nullptr},
        SecondPlanCut{"MeasureAddressGivenUp", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::MeasureAddress, WaitEnd::GiveUp, nullptr},
        SecondPlanCut{"MeasureFileGivenUp", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::MeasureFile, WaitEnd::GiveUp, nullptr},
        SecondPlanCut{"PlanFileGivenUp", SecondPlanBefore::FirstOfList, SecondPlanWait::PlanFile,
                      WaitEnd::GiveUp, nullptr},
        SecondPlanCut{"ModelAddressEscaped", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::ModelAddress, WaitEnd::Escape, nullptr},
        SecondPlanCut{"ModelFileEscaped", SecondPlanBefore::FirstOfList, SecondPlanWait::ModelFile,
                      WaitEnd::Escape, nullptr},
        SecondPlanCut{"MeasureAddressEscaped", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::MeasureAddress, WaitEnd::Escape, nullptr},
        SecondPlanCut{"MeasureFileEscaped", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::MeasureFile, WaitEnd::Escape, nullptr},
        SecondPlanCut{"PlanFileEscaped", SecondPlanBefore::FirstOfList, SecondPlanWait::PlanFile,
                      WaitEnd::Escape, nullptr},
        SecondPlanCut{"ModelAddressRefused", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::ModelAddress, WaitEnd::Refused,
                      "模型文件下载失败\n服务器出错（状态码 500）"},
        SecondPlanCut{"ModelFileRefused", SecondPlanBefore::FirstOfList, SecondPlanWait::ModelFile,
                      WaitEnd::Refused, "模型文件下载失败\n服务器出错（状态码 500）"},
        SecondPlanCut{"MeasureAddressRefused", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::MeasureAddress, WaitEnd::Refused,
                      "测量文件下载失败\n服务器出错（状态码 500）"},
        SecondPlanCut{"MeasureFileRefused", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::MeasureFile, WaitEnd::Refused,
                      "测量文件下载失败\n服务器出错（状态码 500）"},
        SecondPlanCut{"PlanFileRefused", SecondPlanBefore::FirstOfList, SecondPlanWait::PlanFile,
                      WaitEnd::Refused, "方案文件下载失败\n服务器出错（状态码 500）"},
        // A file that does not open leaves the second view as much as one that did not come.
        SecondPlanCut{"ModelFileNotACaseFile", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::ModelFile, WaitEnd::NotACaseFile,
                      "模型文件打开失败\n20240917-C0001.mvd：文件已损坏或不完整"},
        SecondPlanCut{"MeasureFileNotACaseFile", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::MeasureFile, WaitEnd::NotACaseFile,
                      "测量文件打开失败\n20240917-C0001.mvm：文件已损坏或不完整"},
        SecondPlanCut{"PlanFileNotACaseFile", SecondPlanBefore::FirstOfList,
                      SecondPlanWait::PlanFile, WaitEnd::NotACaseFile,
                      "方案文件打开失败\n20240917-C0001-sample-bracket.mvp：文件已损坏或不完整"},
        SecondPlanCut{"PlanWithoutAddress", SecondPlanBefore::FirstOfList, SecondPlanWait::None,
                      WaitEnd::NoAddress, "方案文件下载失败\n服务器未提供文件地址"},
        // Once a picked plan was shown, a failure after it leaves that one named.
        SecondPlanCut{"PickedThenModelAddressRefused", SecondPlanBefore::Picked,
                      SecondPlanWait::ModelAddress, WaitEnd::Refused,
                      "模型文件下载失败\n服务器出错（状态码 500）"},
        SecondPlanCut{"PickedThenMeasureFileGivenUp", SecondPlanBefore::Picked,
                      SecondPlanWait::MeasureFile, WaitEnd::GiveUp, nullptr},
        SecondPlanCut{"PickedThenPlanFileEscaped", SecondPlanBefore::Picked,
                      SecondPlanWait::PlanFile, WaitEnd::Escape, nullptr},
        SecondPlanCut{"PickedThenPlanFileNotACaseFile", SecondPlanBefore::Picked,
                      SecondPlanWait::PlanFile, WaitEnd::NotACaseFile,
                      "方案文件打开失败\n20240917-C0001-sample-aligner.mvp：文件已损坏或不完整"},
        // Nothing was shown: the view stays empty, the menu asks for a plan.
        SecondPlanCut{"NothingThenModelFileGivenUp", SecondPlanBefore::Nothing,
                      SecondPlanWait::ModelFile, WaitEnd::GiveUp, nullptr},
        SecondPlanCut{"NothingThenMeasureAddressEscaped", SecondPlanBefore::Nothing,
                      SecondPlanWait::MeasureAddress, WaitEnd::Escape, nullptr},
        SecondPlanCut{"NothingThenPlanFileRefused", SecondPlanBefore::Nothing,
                      SecondPlanWait::PlanFile, WaitEnd::Refused,
                      "方案文件下载失败\n服务器出错（状态码 500）"},
        SecondPlanCut{"NothingThenModelFileNotACaseFile", SecondPlanBefore::Nothing,
                      SecondPlanWait::ModelFile, WaitEnd::NotACaseFile,
                      "模型文件打开失败\n20240917-C0001.mvd：文件已损坏或不完整"},
        // The page opened again over the plan its last opening showed.
        SecondPlanCut{"ReopenedModelFileGivenUp", SecondPlanBefore::Reopened,
                      SecondPlanWait::ModelFile, WaitEnd::GiveUp, nullptr},
        SecondPlanCut{"ReopenedPlanFileEscaped", SecondPlanBefore::Reopened,
                      SecondPlanWait::PlanFile, WaitEnd::Escape, nullptr},
        SecondPlanCut{"ReopenedModelAddressRefused", SecondPlanBefore::Reopened,
                      SecondPlanWait::ModelAddress, WaitEnd::Refused,
                      "模型文件下载失败\n服务器出错（状态码 500）"},
        SecondPlanCut{"ReopenedPlanFileRefused", SecondPlanBefore::Reopened,
                      SecondPlanWait::PlanFile, WaitEnd::Refused,
                      "方案文件下载失败\n服务器出错（状态码 500）"},
        SecondPlanCut{"ReopenedMeasureFileNotACaseFile", SecondPlanBefore::Reopened,
                      SecondPlanWait::MeasureFile, WaitEnd::NotACaseFile,
                      "测量文件打开失败\n20240917-C0001.mvm：文件已损坏或不完整"},
        SecondPlanCut{"ReopenedPlanWithoutAddress", SecondPlanBefore::Reopened,
                      SecondPlanWait::None, WaitEnd::NoAddress,
                      "方案文件下载失败\n服务器未提供文件地址"}),
    [](const ::testing::TestParamInfo<SecondPlanCut>& info)
    { return std::string(info.param.name); });

struct PlanListCase
{
    const char* name;
    int status; // 0: the server has stopped
    QByteArray body;
    QStringList tree;
    const char* warning; // null: nothing is shown
};

void PrintTo(const PlanListCase& c, std::ostream* os)
{
    *os << c.name;
}

class MainWindowPlanListTest : public MainWindowTest,
                               public ::testing::WithParamInterface<PlanListCase>
{
};

// A tree of one version holding plans empty entries, three bytes each, as a hostile server
// would send them.
QByteArray OneVersionOfEmptyPlans(int plans)
{
    QByteArray list;
    for (int i = 0; i < plans; ++i)
        list += i == 0 ? "{}" : ",{}";
    return R"({"resultCode":200,"message":"ok","data":[{"treatmentVersionMain":1,)"
           R"("treatmentEntityList":[)" +
           list + "]}]}";
}

const char* const kListTooLong =
    "The plan list could not be fetched\n服务器发来的列表过长（超过 1000 项）";

// Without a first plan in the first group the menu keeps its title and nothing is loaded; a
// list that did not come, or one longer than any case's, says why, as opening a plan does, and
// the page does not open: its button is off again and the view stays as it was.
TEST_P(MainWindowPlanListTest, NoFirstPlanLoadsNothing)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    if (GetParam().status == 0)
        test_framework::SetApiRoot(StoppedServerUrl());
    else
        s_server->Canned(QStringLiteral("/Case/queryCaseTreatmentTreeData"), GetParam().body,
                         GetParam().status);
    const ModalAnswerer answers(Ok(2));

    MultiPlanPage* page = OpenMultiPlanPage(*tab);
    const QStringList warnings =
        GetParam().warning ? QStringList{QString::fromUtf8(GetParam().warning)} : QStringList();
    EXPECT_EQ(answers.Texts(), warnings) << answers.Texts().join('|').toStdString();
    EXPECT_TRUE(tab->GetSecondView()->GetModel()->GetTeeth().empty());
    if (GetParam().warning)
    {
        EXPECT_EQ(page, nullptr);
        EXPECT_EQ(tab->GetFirstView()->GetActivePage(), nullptr);
        EXPECT_FALSE(window->IsShow(BtnMultiPlan));
        EXPECT_TRUE(ToolButtonOf(*tab, BtnCompare)->isEnabled());
        EXPECT_FALSE(tab->GetSecondView()->isVisible());
        EXPECT_FALSE(tab->GetSecondStrip()->isVisible());
        EXPECT_TRUE(tab->GetFirstView()->GetSwitchViewButton()->isVisible());
        return;
    }
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(MenuTree(*page->GetPlanMenu()), GetParam().tree);
    EXPECT_EQ(page->GetPlanMenu()->title(), QStringLiteral("PlanSelect"));
}

INSTANTIATE_TEST_SUITE_P(
    Lists, MainWindowPlanListTest,
    ::testing::Values(
        PlanListCase{"Empty", 200, R"({"resultCode":200,"message":"ok","data":[]})", {}, nullptr},
        PlanListCase{"Refused",
                     200,
                     R"({"resultCode":500,"message":"no","data":[]})",
                     {},
                     "The plan list could not be fetched\n服务器拒绝了请求（错误码 500）：no"},
        PlanListCase{"ServerError",
                     500,
                     "error",
                     {},
                     "The plan list could not be fetched\n服务器出错（状态码 500）"},
        PlanListCase{
            "ServerStopped", 0, nullptr, {}, "The plan list could not be fetched\n无法连接服务器"},
        // The version and its plans are one entry more than the bound allows.
        PlanListCase{"OneEntryTooMany",
                     200,
                     OneVersionOfEmptyPlans(mVRestfulApi::kMaxListEntries),
                     {},
                     kListTooLong},
        PlanListCase{"TenThousandPlans", 200, OneVersionOfEmptyPlans(10000), {}, kListTooLong},
        PlanListCase{"FirstGroupWithoutPlans",
                     200,
                     R"({"resultCode":200,"message":"ok","data":[)"
                     R"({"confirmTag":1,"treatmentVersionMain":1,"treatmentEntityList":[]},)"
                     R"({"confirmTag":1,"treatmentVersionMain":2,"treatmentEntityList":[)"
                     R"({"treatmentVersion":3,"treatmentPath":"http://127.0.0.1:1/p.mvp"}]}]})",
                     {QStringLiteral("Plan1"), QStringLiteral("Plan2"), QStringLiteral("  V3")},
                     nullptr}),
    [](const ::testing::TestParamInfo<PlanListCase>& info)
    { return std::string(info.param.name); });

// --- saving a diagnosis record ----------------------------------------------------------

const QString kRecordPath = QStringLiteral("/record/diagnosis.pdf");

// A small PDF with bytes outside ASCII, so that the copy is checked byte for byte.
QByteArray RecordPdf()
{
    return QByteArray("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj << /Type /Catalog >> endobj\n"
                      "trailer << /Root 1 0 R >>\n%%EOF\n");
}

// The values of the workbench page's message, the record address given.
QMap<QString, QString> RecordMessage(const QString& url)
{
    return {{QStringLiteral("patientId"), QStringLiteral("p1")},
            {QStringLiteral("patientName"), QStringLiteral("Sample")},
            {QStringLiteral("caseId"), kCase},
            {QStringLiteral("diagnosisRecordUrl"), url}};
}

QByteArray FileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST_F(MainWindowTest, DiagnosisRecordIsSavedWhereTheUserChooses)
{
    s_server->CannedBytes(kRecordPath, RecordPdf(), 200, QStringLiteral("application/pdf"));
    const test_common::ScratchDir saveDir;
    const QString target = QString::fromStdString(saveDir.File("复诊 记录.pdf"));
    QString caption;
    QStringList filters;
    const ModalAnswerer answers({[&](QWidget* modal)
                                 {
                                     if (auto* dialog = qobject_cast<QFileDialog*>(modal))
                                     {
                                         caption = dialog->windowTitle();
                                         filters = dialog->nameFilters();
                                     }
                                     ChooseFile(target)(modal);
                                 },
                                 PressButton(QMessageBox::Ok)});
    window->DownloadRecordRevisit(RecordMessage(s_server->Url(kRecordPath)));

    EXPECT_EQ(answers.Answered(), 1);
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_EQ(caption, QStringLiteral("File save path"));
    EXPECT_EQ(filters, QStringList{QStringLiteral("pdf files(*.pdf)")});
    EXPECT_EQ(FileBytes(target), RecordPdf());
    EXPECT_EQ(saveDir.EntryCount(), 1u);
    EXPECT_FALSE(window->IsBusy());
}

struct RecordFailure
{
    const char* name;
    // The record address: a path on the stand-in, or (starting with a scheme) as it is.
    const char* url;
};

class MainWindowRecordFailureTest : public MainWindowTest,
                                    public ::testing::WithParamInterface<RecordFailure>
{
};

// Every failure warns once and leaves nothing in the chosen folder, not even a part file.
TEST_P(MainWindowRecordFailureTest, WarnsAndWritesNothing)
{
    s_server->CannedBytes(kRecordPath, RecordPdf(), 200, QStringLiteral("application/pdf"));
    const QString url = QString::fromLatin1(GetParam().url);
    const test_common::ScratchDir saveDir;
    const QString target = QString::fromStdString(saveDir.File("record.pdf"));
    const ModalAnswerer answers({ChooseFile(target), PressButton(QMessageBox::Ok)});
    window->DownloadRecordRevisit(RecordMessage(
        url.isEmpty() || url.contains(QLatin1String("://")) ? url : s_server->Url(url)));

    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral("pdf文件下载失败")})
        << answers.Texts().join('|').toStdString();
    EXPECT_EQ(saveDir.EntryCount(), 0u);
    EXPECT_FALSE(window->IsBusy());
}

INSTANTIATE_TEST_SUITE_P(
    Records, MainWindowRecordFailureTest,
    ::testing::Values(RecordFailure{"ServerError", "/mode/http500/record/diagnosis.pdf"},
                      RecordFailure{"NoSuchRecord", "/record/other.pdf"},
                      RecordFailure{"CutOff", "/mode/cut/record/diagnosis.pdf"},
                      RecordFailure{"NotHttp", "file:///etc/hostname"},
                      RecordFailure{"NoAddress", ""}),
    [](const ::testing::TestParamInfo<RecordFailure>& info)
    { return std::string(info.param.name); });

// A save dialog cancelled asks the server for nothing and says nothing.
TEST_F(MainWindowTest, DiagnosisRecordDialogCancelledDownloadsNothing)
{
    s_server->Reset();
    const ModalAnswerer answers({ChooseFile(QString()), PressButton(QMessageBox::Ok)});
    window->DownloadRecordRevisit(RecordMessage(s_server->Url(kRecordPath)));

    EXPECT_EQ(answers.Answered(), 1);
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_TRUE(s_server->Requests().isEmpty());
    EXPECT_FALSE(window->IsBusy());
}

TEST_F(MainWindowTest, ASecondRecordWhileOneDownloadsIsRefused)
{
    s_server->CannedBytes(kRecordPath, RecordPdf(), 200, QStringLiteral("application/pdf"));
    const test_common::ScratchDir saveDir;
    const QString target = QString::fromStdString(saveDir.File("record.pdf"));
    bool busyWhileDownloading = false;
    bool askedAgain = false;
    QStringList refusals;
    // The second message arrives once the first is past its dialog and downloading slowly.
    const auto chooseThenAskAgain = [&](QWidget* modal)
    {
        ChooseFile(target)(modal);
        if (std::exchange(askedAgain, true))
            return;
        QTimer::singleShot(60, window.get(),
                           [&]
                           {
                               busyWhileDownloading = window->IsBusy();
                               window->DownloadRecordRevisit(
                                   RecordMessage(s_server->Url(kRecordPath)));
                               refusals << WaitRefusalText(*window);
                               window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"),
                                                kCase, kAligner, QStringLiteral("-1"));
                               refusals << WaitRefusalText(*window);
                           });
    };
    const ModalAnswerer answers({chooseThenAskAgain, PressButton(QMessageBox::Ok)});
    window->DownloadRecordRevisit(
        RecordMessage(s_server->Url(QStringLiteral("/mode/slow") + kRecordPath)));

    EXPECT_TRUE(busyWhileDownloading);
    // Both refused in the note, with no box.
    EXPECT_EQ(refusals.join('|').toStdString(),
              "Please finish the current task first.|Please finish the current task first.");
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_EQ(FileBytes(target), RecordPdf());
    EXPECT_EQ(saveDir.EntryCount(), 1u);
    EXPECT_TRUE(window->GetCaseTabs().isEmpty());
    const QJsonArray requests = s_server->Requests();
    EXPECT_EQ(requests.size(), 1) << QJsonDocument(requests).toJson().toStdString();
    EXPECT_FALSE(window->IsBusy());
}

// Every photo address of the served case answers nothing: an opening waits for its photos
// until the client's idle time-out.
void ServeSilentPhotos(const CaseStandIn& server)
{
    QJsonObject recipe;
    for (int key = 1; key <= 11; ++key)
        recipe.insert(QStringLiteral("photo%1").arg(key),
                      server.Url(QStringLiteral("/mode/silent/photo/%1.jpg").arg(key)));
    server.Canned(
        QStringLiteral("/Recipe/loadCaseRawData"),
        Compact({{QStringLiteral("resultCode"), 200},
                 {QStringLiteral("success"), true},
                 {QStringLiteral("message"), QStringLiteral("ok")},
                 {QStringLiteral("data"), QJsonObject{{QStringLiteral("recipe"), recipe}}}}));
}

// A window whose workbench page runs script once the web channel is up: bridge is the page's
// bridge object, and view(id) the opening message of the sample case's plan id.
std::unique_ptr<MainWindow> WindowWithWorkbench(const CaseStandIn& server, const QString& script)
{
    const QString page = QStringLiteral("/workbench-script");
    const QString channel =
        QStringLiteral("function view(id) { return JSON.stringify({patientId: 'p1', caseId: '%1',"
                       " patientName: 'Sample', treatmentId: id}); }\n"
                       "window.onload = function () {\n"
                       "  new QWebChannel(qt.webChannelTransport, function (channel) {\n"
                       "    var bridge = channel.objects.qtContext;\n%2\n"
                       "  });\n"
                       "};")
            .arg(kCase, script);
    server.CannedBytes(page,
                       QStringLiteral("<!DOCTYPE html><html><head><script "
                                      "src=\"qrc:///qtwebchannel/qwebchannel.js\"></script>"
                                      "</head><body><script>%1</script></body></html>")
                           .arg(channel)
                           .toUtf8(),
                       200, QStringLiteral("text/html"));
    QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"),
                       QSettings::IniFormat);
    const QVariant webUrl = settings.value(QStringLiteral("webUrl"));
    settings.setValue(QStringLiteral("webUrl"), server.Url(page));
    settings.sync();
    // The window asks for its page as it is made.
    auto window = std::make_unique<MainWindow>();
    settings.setValue(QStringLiteral("webUrl"), webUrl);
    window->show();
    return window;
}

// Hands on the first refusal the window's note shows, as it is shown.
class RefusalCatcher : public QObject
{
public:
    RefusalCatcher(const MainWindow& window, std::function<void(const QString&)> then)
        : m_window(window), m_then(std::move(then))
    {
        qApp->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (m_then && event->type() == QEvent::Show && watched == m_window.GetWaitRefusal())
            std::exchange(m_then, nullptr)(m_window.GetWaitRefusal()->text());
        return false;
    }

private:
    const MainWindow& m_window;
    std::function<void(const QString&)> m_then;
};

// A workbench script that sends the opening of plan every 5 ms, 300 times, then the login
// token doneToken: the test's sign that the repeats are over.
QString RepeatedOpening(const QString& plan, const QString& doneToken)
{
    return QStringLiteral("var sent = 0;\n"
                          "var repeat = setInterval(function () {\n"
                          "  bridge.onRecvMsg('viewTreatmentPlan', view('%1'));\n"
                          "  if (++sent < 300) return;\n"
                          "  clearInterval(repeat);\n"
                          "  bridge.onRecvMsg('sendLoginToken',"
                          " JSON.stringify({token: '%2', userType: '3'}));\n"
                          "}, 5);")
        .arg(plan, doneToken);
}

// The web-check requests the server saw, by treatment id.
QStringList WebChecks(const CaseStandIn& server)
{
    QStringList treatments;
    for (const QJsonValue request : server.Requests())
        if (request.toObject()
                .value(QStringLiteral("path"))
                .toString()
                .endsWith(QLatin1String("/Case/queryCaseWebCheckData")))
            treatments << QJsonDocument::fromJson(BodyOf(request.toObject()))
                              .object()
                              .value(QStringLiteral("treatmentId"))
                              .toString();
    return treatments;
}

// The paths of the requests the server saw.
QStringList RequestedPaths(const CaseStandIn& server)
{
    QStringList paths;
    for (const QJsonValue request : server.Requests())
        paths << request.toObject().value(QStringLiteral("path")).toString();
    return paths;
}

class OtherCaseQuestionTest : public MainWindowTest, public ::testing::WithParamInterface<bool>
{
};

// Opening another case asks whether the open one may close before anything of the other is
// fetched: answered No, the server is asked nothing about it; answered Yes, it opens.
TEST_P(OtherCaseQuestionTest, ComesBeforeTheOtherCaseIsFetched)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ASSERT_EQ(CaseTabsShown(), 1);
    const bool agreed = GetParam();
    const QString other = QString::number((kSampleCaseId + 1) * 100 + 1);
    QStringList fetchedWhenAsked;
    const ModalAnswerer answers({[&](QWidget* modal)
                                 {
                                     fetchedWhenAsked = WebChecks(*s_server);
                                     PressButton(agreed ? QMessageBox::Yes
                                                        : QMessageBox::No)(modal);
                                 },
                                 PressButton(QMessageBox::Ok)});
    window->ViewPlan(QStringLiteral("p2"), QStringLiteral("Other"), kOtherCase, other,
                     QStringLiteral("-1"));

    EXPECT_EQ(answers.Texts(), QStringList{QStringLiteral(
                                   "The current case will be closed. Do you want to continue?")});
    EXPECT_FALSE(fetchedWhenAsked.contains(other))
        << "the other case was fetched before it was asked";
    EXPECT_EQ(WebChecks(*s_server).contains(other), agreed);
    EXPECT_EQ(mVCurrentCase::GetInstance()->GetCaseNo(), agreed ? kOtherCase : kCase);
    EXPECT_EQ(CaseTabsShown(), 1);
}

INSTANTIATE_TEST_SUITE_P(Answers, OtherCaseQuestionTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info)
                         { return std::string(info.param ? "Yes" : "No"); });

// The workbench page asks for a second plan while the first still opens (its photos never
// come): the second is refused at once, while the first still waits, and never runs later by
// itself, as the window's own buttons are refused.
TEST_F(MainWindowTest, WorkbenchOpeningDuringAnOpeningIsRefusedAtOnce)
{
    ServeSilentPhotos(*s_server);
    // The second click comes a little after the first, as a user's.
    window = WindowWithWorkbench(
        *s_server, QStringLiteral("bridge.onRecvMsg('viewTreatmentPlan', view('%1'));\n"
                                  "setTimeout(function () {"
                                  " bridge.onRecvMsg('viewTreatmentPlan', view('%2')); }, 1000);")
                       .arg(kAligner, kBracket));
    // No event loop has run yet. The page's first message may come before the window is
    // exposed and start the opening's wait at once: what watches it is up before then.
    bool busyWhenRefused = false;
    QString refusal;
    const ModalAnswerer answers(Ok(2));
    // Once refused, the window is closed: that calls the first opening off, which waits for
    // photos that never come. A busy machine may deliver the page's second message late, so
    // the wait is for the refusal, not for a time. The refusal is caught as it is shown: it
    // goes with the step of the opening it came in, which on a busy machine may end before a
    // poll comes round.
    const RefusalCatcher caught(*window,
                                [&](const QString& text)
                                {
                                    refusal = text;
                                    busyWhenRefused = window->IsBusy();
                                    QTimer::singleShot(0, window.get(), [&] { window->close(); });
                                });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 90000))
        << "the second opening was not refused";
    window->close();
    // Whatever was held back would run now.
    QTest::qWait(2000);

    EXPECT_EQ(refusal.toStdString(),
              "Another case is being opened. Please wait until it is shown.");
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_TRUE(busyWhenRefused);
    EXPECT_EQ(WebChecks(*s_server), QStringList{kAligner});
    EXPECT_FALSE(window->IsBusy());
}

// The workbench page repeats its opening message every 5 ms while the first opening waits
// for a web check that never answers. The refusal is told in the note from the first repeat
// to the end, and no box comes up at all: no box, and no event loop, per message. The page's
// message after the repeats still gets through, no other opening starts, and a close calls the
// first opening off.
TEST_F(MainWindowTest, WorkbenchRepeatingAnOpeningGetsOneRefusal)
{
    SetApiRoot(s_server->Url(QStringLiteral("/mode/silent")));
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    const QString token = api->GetLoginToken();
    const QString userType = api->GetUserType();
    window = WindowWithWorkbench(
        *s_server,
        QStringLiteral("bridge.onRecvMsg('viewTreatmentPlan', view('%1'));\n").arg(kAligner) +
            RepeatedOpening(kBracket, QStringLiteral("repeated")));
    // What watches the opening is up before any event loop runs: the page's first message may
    // come before the window is exposed.
    const QString refusal =
        QStringLiteral("Another case is being opened. Please wait until it is shown.");
    // A box that came up would be seen, and closed a while later as a user would.
    const test_common::ModalWatch boxes(1000);
    bool told = false;   // the refusal was told
    bool lapsed = false; // and was not while the opening still waited
    bool closed = false;
    QElapsedTimer clock;
    clock.start();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, window.get(),
                     [&]
                     {
                         const bool telling = WaitRefusalText(*window) == refusal;
                         lapsed = lapsed || (told && !telling && !closed);
                         told = told || telling;
                         if (api->GetLoginToken() != QLatin1String("repeated") &&
                             clock.elapsed() < 120000)
                             return;
                         if (!std::exchange(closed, true))
                             window->close();
                     });
    watch.start(5);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed && !window->isVisible(); }, 180000));
    // Whatever was held back would run now.
    QTest::qWait(1000);
    watch.stop();
    const QString tokenSeen = api->GetLoginToken();
    api->SetLoginToken(token);
    api->SetUserType(userType);

    EXPECT_EQ(tokenSeen, QStringLiteral("repeated"));
    EXPECT_TRUE(told) << "the refusal was never told";
    EXPECT_FALSE(lapsed) << "the refusal went while the opening still waited";
    EXPECT_TRUE(boxes.Seen().isEmpty()) << boxes.Told().toStdString();
    EXPECT_EQ(WebChecks(*s_server), QStringList{kAligner});
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(CaseTabsShown(), 0);
}

// The workbench page asks again as soon as it is answered, by alert(), confirm() or prompt().
// No box comes over the window: an opening that comes through the bridge while the page asks
// opens the case, and back on the workbench the title bar's close closes the window within a
// few seconds. Both come from whatever event loop runs then, as they would under a box.
class WorkbenchDialogLoopTest : public MainWindowTest,
                                public ::testing::WithParamInterface<const char*>
{
};

TEST_P(WorkbenchDialogLoopTest, HoldsNeitherTheWindowNorItsMessages)
{
    // A box is left up a while, as a user reads it, so that it holds what it would hold.
    const test_common::ModalWatch boxes(3000);
    window = WindowWithWorkbench(*s_server,
                                 QStringLiteral("document.title = 'asking';\n"
                                                "(function ask() { %1; setTimeout(ask, 0); })();")
                                     .arg(QLatin1String(GetParam())));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    auto* bridge = window->findChild<mVJsContext*>();
    ASSERT_NE(bridge, nullptr);
    const QString opening = QStringLiteral("{\"patientId\": \"p1\", \"caseId\": \"%1\","
                                           " \"patientName\": \"Sample\", \"treatmentId\": \"%2\"}")
                                .arg(kCase, kAligner);
    const Watch asking(
        [&] { return window->GetWebView()->title() == QLatin1String("asking"); },
        [&]
        {
            QTimer::singleShot(
                500, bridge,
                [&] { bridge->onRecvMsg(QStringLiteral("viewTreatmentPlan"), opening); });
        });

    EXPECT_TRUE(QTest::qWaitFor([&] { return CaseTabsShown() == 1 && !window->IsBusy(); }, 60000))
        << "the opening sent while the page asked did not open the case; "
        << boxes.Told().toStdString();
    EXPECT_EQ(WebChecks(*s_server).join(' ').toStdString(), kAligner.toStdString());
    // Shown again, the page asks as fast as it is answered.
    window->GetTabWidget()->setCurrentIndex(0);
    QTimer::singleShot(
        1000, window.get(),
        [this]
        {
            QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(
                window->windowHandle());
        });
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, 11000))
        << "the window was still up 10 s after the title bar's close; "
        << boxes.Told().toStdString();
    EXPECT_TRUE(boxes.Seen().isEmpty()) << boxes.Told().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Dialogs, WorkbenchDialogLoopTest,
                         ::testing::Values("alert('again')", "confirm('again?')",
                                           "prompt('again?', 'yes')"),
                         [](const ::testing::TestParamInfo<const char*>& info)
                         {
                             const std::string call = info.param;
                             return call.substr(0, call.find('('));
                         });

// The workbench page floods one opening, 300 copies at once, while the server holds the first
// (sent faster than the server answers, not as a click after it ended): the case is asked for
// once and opens once.
TEST_F(MainWindowTest, AFloodOfOneOpeningOpensItOnce)
{
    s_server->Hold(QStringLiteral("/Case/queryCaseWebCheckData"));
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    const QString token = api->GetLoginToken();
    const QString userType = api->GetUserType();
    window = WindowWithWorkbench(
        *s_server, QStringLiteral("for (var sent = 0; sent < 300; ++sent)\n"
                                  "  bridge.onRecvMsg('viewTreatmentPlan', view('%1'));\n"
                                  "bridge.onRecvMsg('sendLoginToken',"
                                  " JSON.stringify({token: 'flooded', userType: '3'}));")
                       .arg(kAligner));
    const ModalAnswerer answers(Ok(20));
    // The page's last message comes while the opening waits: the server answers then. The
    // watch is up before any event loop runs, as the page may flood before the window is
    // exposed.
    const Watch flooded([&] { return api->GetLoginToken() == "flooded"; },
                        [&] { s_server->Release(); });
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return CaseTabsShown() == 1 && !window->IsBusy(); }, 120000))
        << "the opening never ended; " << answers.Texts().join('|').toStdString();
    EXPECT_TRUE(flooded.Done()) << "the page's flood never ended";
    // Whatever was held back would run now.
    QTest::qWait(1000);
    api->SetLoginToken(token);
    api->SetUserType(userType);

    EXPECT_EQ(WebChecks(*s_server), QStringList{kAligner});
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_FALSE(window->IsBusy());
    EXPECT_EQ(CaseTabsShown(), 1);
}

// --- a page's message sent again once the first has ended --------------------------------

// When the user sends it again: at once after the first has ended (a failure box closed and the
// button clicked again), or a second after it, once he has read what it said.
enum class Retry
{
    AtOnce,
    AfterASecond,
};
constexpr int kRetryPauseMs = 1000;

// Sends the page's message through the bridge as the user's click in the page makes it (the
// press first, then the message), and again when retry says; ended() counts the ends (the
// window free again) and arm() readies the stand-in or the answers before each. Empty once both
// ended, else which one never did.
std::string SendAndRetry(MainWindow& window, Retry retry, const char* type, const QString& json,
                         const std::function<int()>& ended,
                         const std::function<void()>& arm = nullptr)
{
    auto* bridge = window.findChild<mVJsContext*>();
    if (!bridge)
        return "the window has no bridge";
    for (int sent = 1; sent <= 2; ++sent)
    {
        if (arm)
            arm();
        ClickWorkbench(window);
        bridge->onRecvMsg(QLatin1String(type), json);
        if (!QTest::qWaitFor([&] { return ended() >= sent && !window.IsBusy(); }, 30000))
            return sent == 1 ? "the first message never ended" : "the retry was dropped";
        if (sent == 1 && retry == Retry::AfterASecond)
            QTest::qWait(kRetryPauseMs);
    }
    return {};
}

class RetryTest : public MainWindowTest, public ::testing::WithParamInterface<Retry>
{
};

QString OpeningMessage()
{
    return QStringLiteral(R"({"patientId":"p1","caseId":"%1","patientName":"Sample",)"
                          R"("treatmentId":"%2"})")
        .arg(kCase, kAligner);
}

// An opening whose web check failed, the failure box closed: the same click opens it again.
TEST_P(RetryTest, AnOpeningAfterItsFailureWasToldIsTaken)
{
    s_server->Canned(QStringLiteral("/Case/queryCaseWebCheckData"),
                     R"({"resultCode":500,"message":"error"})", 500);
    const ModalAnswerer answers(Ok(3));
    EXPECT_EQ(SendAndRetry(*window, GetParam(), "viewTreatmentPlan", OpeningMessage(),
                           [&] { return answers.Answered(); }),
              "");
    EXPECT_EQ(WebChecks(*s_server).join(' ').toStdString(),
              (kAligner + ' ' + kAligner).toStdString());
    ASSERT_EQ(answers.Texts().size(), 2) << answers.Texts().join('|').toStdString();
    EXPECT_TRUE(answers.Texts()[1].startsWith(QStringLiteral("病例信息获取失败")));
}

// An opening given up with 取消 while its web check waits: the same click opens it again.
TEST_P(RetryTest, AnOpeningAfterItWasGivenUpIsTaken)
{
    s_server->Hold(QStringLiteral("/Case/queryCaseWebCheckData"));
    const ModalAnswerer answers(Ok(2));
    int givenUp = 0;
    std::optional<Watch> giveUp;
    const auto arm = [&]
    {
        const int asked = givenUp + 1;
        giveUp.emplace([&, asked] { return WebChecks(*s_server).size() >= asked; },
                       [&]
                       {
                           window->GetWaitGiveUp()->click();
                           ++givenUp;
                       });
    };
    EXPECT_EQ(SendAndRetry(
                  *window, GetParam(), "viewTreatmentPlan", OpeningMessage(),
                  [&] { return givenUp; }, arm),
              "");
    s_server->Release();
    EXPECT_EQ(WebChecks(*s_server).join(' ').toStdString(),
              (kAligner + ' ' + kAligner).toStdString());
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_EQ(CaseTabsShown(), 0);
}

// The diagnosis record's save dialog cancelled: the same click asks where to save it again.
TEST_P(RetryTest, ARecordAfterItsDialogWasCancelledIsAskedForAgain)
{
    const auto cancel = [](QWidget* modal)
    {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
    };
    const ModalAnswerer answers({cancel, cancel, cancel});
    const QString record = QStringLiteral(R"({"patientId":"p1","patientName":"Sample",)"
                                          R"("caseId":"%1","diagnosisRecordUrl":"%2"})")
                               .arg(kCase, s_server->Url(QStringLiteral("/record/diagnosis.pdf")));
    EXPECT_EQ(SendAndRetry(*window, GetParam(), "downloadRecordRevisit", record,
                           [&] { return answers.Answered(); }),
              "");
    EXPECT_EQ(answers.Answered(), 2);
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Retries, RetryTest, ::testing::Values(Retry::AtOnce, Retry::AfterASecond),
                         [](const ::testing::TestParamInfo<Retry>& info) {
                             return std::string(info.param == Retry::AtOnce ? "AtOnce"
                                                                            : "AfterASecond");
                         });

// The workbench page repeats one opening every 200 ms for 5 s, through the opening and after
// it: the case is asked for once and opens once, and nothing is refused or told.
TEST_F(MainWindowTest, WorkbenchStreamingAnOpeningOpensItOnce)
{
    const test_common::ModalWatch boxes;
    const int count = 5000 / PageStream::kEveryMs + 1;
    const PageStream stream(*window, QStringLiteral("viewTreatmentPlan"), OpeningMessage(), count);
    EXPECT_TRUE(QTest::qWaitFor([&] { return stream.Ended() && !window->IsBusy(); }, 120000))
        << "the page sent " << stream.Sent() << " of " << count << "; "
        << boxes.Told().toStdString();
    // Whatever was held back would run now.
    QTest::qWait(PageStream::kEveryMs);

    EXPECT_EQ(WebChecks(*s_server).join(' ').toStdString(), kAligner.toStdString());
    EXPECT_EQ(CaseTabsShown(), 1);
    EXPECT_TRUE(boxes.Seen().isEmpty()) << boxes.Told().toStdString();
}

// A real workbench page sends one opening every 200 ms from its own timer, and goes on for 5 s
// of its own time after the opened case's tab has hidden it, at whatever pace the engine runs a
// hidden page's timers. No press came between: the case is asked for once and opens once.
TEST_F(MainWindowTest, AHiddenWorkbenchStreamingAnOpeningOpensItOnce)
{
    const test_common::ModalWatch boxes;
    window = WindowWithWorkbench(
        *s_server,
        QStringLiteral(
            "var last = 0, hiddenSince = 0, sentHidden = 0, longest = 0;\n"
            "var stream = setInterval(function () {\n"
            "  bridge.onRecvMsg('viewTreatmentPlan', view('%1'));\n"
            "  var now = Date.now();\n"
            "  if (document.hidden) {\n"
            "    hiddenSince = hiddenSince || now;\n"
            "    longest = Math.max(longest, now - last);\n"
            "    ++sentHidden;\n"
            "  }\n"
            "  last = now;\n"
            "  if (!hiddenSince || now - hiddenSince < 5000) return;\n"
            "  clearInterval(stream);\n"
            "  document.title = 'ended: ' + sentHidden + ' sent while hidden, at most ' +\n"
            "                   longest + ' ms apart';\n"
            "}, 200);")
            .arg(kAligner));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const auto pageSays = [&] { return window->GetWebView()->title(); };
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return pageSays().startsWith(QLatin1String("ended")) && !window->IsBusy(); }, 120000))
        << "the page's stream never ended hidden (its title: " << pageSays().toStdString() << "); "
        << boxes.Told().toStdString();
    // Whatever was held back would run now.
    QTest::qWait(1000);

    EXPECT_EQ(WebChecks(*s_server).join(' ').toStdString(), kAligner.toStdString())
        << "the page's stream " << pageSays().toStdString();
    EXPECT_EQ(CaseTabsShown(), 1);
    EXPECT_NE(window->GetCurrentCaseTab(), nullptr);
    EXPECT_TRUE(boxes.Seen().isEmpty()) << boxes.Told().toStdString();
}

// While the second plan loads, a page's opening is refused with a word on the second plan,
// not on a case being opened.
TEST_F(MainWindowTest, AnOpeningWhileTheSecondPlanLoadsIsRefusedWithAWordOnIt)
{
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ModelTabView* tab = window->GetCurrentCaseTab();
    ASSERT_NE(tab, nullptr);
    const QString held = QStringLiteral("/Case/queryCasePrepareModelLatest");
    s_server->Hold(held);
    const ModalAnswerer answers(Ok(2));
    QString refusal;
    const Watch asked([&] { return RequestedPaths(*s_server).contains(held); },
                      [&]
                      {
                          window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase,
                                           kBracket, QStringLiteral("-1"));
                          refusal = WaitRefusalText(*window);
                          s_server->Release();
                      });
    ASSERT_TRUE(ClickToolButton(*tab, BtnMultiPlan));
    ASSERT_TRUE(asked.Done()) << "the second plan was never asked for";

    EXPECT_EQ(refusal.toStdString(),
              "The second plan is being loaded. Please wait until it is shown.");
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_FALSE(tab->GetSecondView()->GetModel()->GetTeeth().empty());
    EXPECT_FALSE(WebChecks(*s_server).contains(kBracket));
}

// The production order's export says what it waits for; given up with Escape, it says nothing
// and writes no file into the work folder, not even when the spreadsheet comes after.
TEST_F(MainWindowTest, AProductionOrderExportIsNamedAndCanBeGivenUp)
{
    const QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    mVSystemConfig::GetInstance()->SetWorkDir(work.path());
    s_server->CannedBytes(QStringLiteral("/Order/exportProduceOrder"),
                          QByteArray("PK\x03\x04order", 9), 200,
                          QStringLiteral("application/octet-stream"));
    test_framework::SetApiRoot(s_server->Url(QStringLiteral("/mode/held")));
    const QString held = QStringLiteral("/mode/held/Order/exportProduceOrder");
    const ModalAnswerer answers(Ok(2));
    QString said;
    const Watch asked([&] { return RequestedPaths(*s_server).contains(held); },
                      [&]
                      {
                          said = WaitNoteText(*window);
                          QTest::keyClick(window->windowHandle(), Qt::Key_Escape);
                          s_server->Release();
                      });
    auto* bridge = window->findChild<mVJsContext*>();
    ASSERT_NE(bridge, nullptr);
    bridge->onRecvMsg(QStringLiteral("downloadProductionOrder"),
                      QStringLiteral(R"({"patientId":"p1","patientName":"Sample",)"
                                     R"("orderProduceId":"77"})"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return asked.Done() && !window->IsBusy(); }, 20000))
        << "the export was never asked for, or never ended";

    EXPECT_EQ(said.toStdString(), "Exporting the production order...");
    EXPECT_TRUE(WaitNoteText(*window).isEmpty());
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    QDirIterator written(work.path(), QDir::Files, QDirIterator::Subdirectories);
    EXPECT_FALSE(written.hasNext()) << "written: " << written.next().toStdString();
}

// Giving an opening up ends that opening only: the next one goes through.
TEST_F(MainWindowTest, AnOpeningGivenUpLeavesTheNextOneFree)
{
    const QString model = QUrl(mVRestfulApi::GetInstance()
                                   ->QueryCaseWebCheckData(kAligner, kCase)
                                   .dentalSegmentationEntity.dentalPath)
                              .path(QUrl::FullyEncoded);
    s_server->Hold(model);
    const ModalAnswerer answers(Ok(2));
    const Watch asked([&] { return RequestedPaths(*s_server).contains(model); },
                      [&] { window->GetWaitGiveUp()->click(); });
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ASSERT_TRUE(asked.Done()) << "the model was never asked for";
    EXPECT_EQ(CaseTabsShown(), 0);
    s_server->Release();
    s_server->Reset();

    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    EXPECT_EQ(CaseTabsShown(), 1);
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
}

// The window closes from the event loop once the called-off opening has unwound: an opening
// asked for before then is refused without a word, so that nothing starts again under the
// close.
TEST_F(MainWindowTest, AnOpeningAskedForWhileTheWindowClosesIsRefusedWithoutAWord)
{
    SetApiRoot(s_server->Url(QStringLiteral("/mode/silent")));
    const ModalAnswerer answers(Ok(2));
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window.get(),
                     [&]
                     {
                         if (window->IsBusy())
                         {
                             poll.stop();
                             window->close();
                         }
                     });
    poll.start(10);
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ASSERT_TRUE(window->isVisible());
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kBracket,
                     QStringLiteral("-1"));

    EXPECT_FALSE(window->IsBusy());
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 10000));
    EXPECT_TRUE(answers.Texts().isEmpty()) << answers.Texts().join('|').toStdString();
    EXPECT_FALSE(WebChecks(*s_server).contains(kBracket));
    EXPECT_EQ(CaseTabsShown(), 0);
}

// The workbench's open-case button clicked while a case opens is refused at once with the
// same word, before any folder is asked for.
TEST_F(MainWindowTest, OpenCaseButtonDuringAnOpeningIsRefusedAtOnce)
{
    ServeSilentPhotos(*s_server);
    QSettings settings(QCoreApplication::applicationDirPath() + QStringLiteral("/config.ini"),
                       QSettings::IniFormat);
    const QVariant offline = settings.value(QStringLiteral("supportOffline"));
    settings.setValue(QStringLiteral("supportOffline"), QStringLiteral("#1"));
    settings.sync();
    window = std::make_unique<MainWindow>();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    settings.setValue(QStringLiteral("supportOffline"), offline);
    mVImageButton* openCase = nullptr;
    for (mVImageButton* button : window->GetWebView()->GetTabButtons())
        if (button->GetId() == 1001)
            openCase = button;
    ASSERT_NE(openCase, nullptr);

    QString refusal;
    QStringList dialogs;
    const auto answer = [&](QWidget* modal)
    {
        dialogs << QString::fromLatin1(modal->metaObject()->className());
        if (qobject_cast<QMessageBox*>(modal))
            PressButton(QMessageBox::Ok)(modal);
        else
            modal->close();
    };
    const ModalAnswerer answers({answer, answer});
    // Clicked once the opening waits for its photos (a folder dialog not refused would be
    // answered within the click), then the window is closed, which calls the opening off.
    bool clicked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window.get(),
                     [&]
                     {
                         if (!window->IsBusy() ||
                             mVCurrentCase::GetInstance()->GetCaseNo().isEmpty())
                             return;
                         poll.stop();
                         clicked = true;
                         openCase->click();
                         refusal = WaitRefusalText(*window);
                         window->close();
                     });
    poll.start(10);
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));

    ASSERT_TRUE(clicked) << "the opening never waited for its photos";
    EXPECT_TRUE(dialogs.isEmpty()) << dialogs.join('|').toStdString();
    EXPECT_EQ(refusal.toStdString(),
              "Another case is being opened. Please wait until it is shown.");
    EXPECT_TRUE(QTest::qWaitFor([this] { return !window->isVisible(); }, 10000));
}

// An opening asked for while a dialog waits for its answer, nothing else under way: the note
// tells the refusal alone, with no box beside the dialog, and it goes once the dialog is
// answered.
TEST_F(MainWindowTest, ARefusalWhileADialogWaitsGoesWithTheDialog)
{
    QMessageBox question(QMessageBox::Question, QString(), QStringLiteral("Go on?"),
                         QMessageBox::Yes | QMessageBox::No, window.get());
    QString refusal;
    int boxes = 0;
    QTimer::singleShot(0, &question,
                       [&]
                       {
                           window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase,
                                            kAligner, QStringLiteral("-1"));
                           refusal = WaitRefusalText(*window);
                           for (QWidget* shown : QApplication::topLevelWidgets())
                               boxes += qobject_cast<QMessageBox*>(shown) && shown->isVisible();
                           question.button(QMessageBox::No)->click();
                       });
    question.exec();

    EXPECT_EQ(refusal.toStdString(), "Please close the message box first.");
    EXPECT_EQ(boxes, 1);
    EXPECT_TRUE(WaitRefusalText(*window).isEmpty()) << "the refusal outlived the dialog";
    EXPECT_TRUE(s_server->Requests().isEmpty());
}

// A page's opening refused while an opening waits for its web check speaks of that wait: it
// goes as the wait ends, before the box that tells the opening's failure. One refused under
// that box names the box, not the opening, and goes as the box is closed.
TEST_F(MainWindowTest, ARefusalGoesWithTheWaitOrTheBoxThatHeldIt)
{
    auto* bridge = window->findChild<mVJsContext*>();
    ASSERT_NE(bridge, nullptr);
    // Another plan each time: the bridge drops a message the page repeats on its own.
    const auto askForAnother = [bridge](const QString& treatment)
    {
        bridge->onRecvMsg(QStringLiteral("viewTreatmentPlan"),
                          QStringLiteral(R"({"patientId":"p1","caseId":"%1",)"
                                         R"("patientName":"Sample","treatmentId":"%2"})")
                              .arg(kCase, treatment));
    };
    // The web check waits for the release, then fails.
    SetApiRoot(s_server->Url(QStringLiteral("/mode/held")));
    s_server->Canned(QStringLiteral("/Case/queryCaseWebCheckData"),
                     R"({"resultCode":500,"message":"error"})", 500);
    // What the refusal line said: during the wait, under the box before and after the page
    // asked again, and once the box was closed.
    QString duringWait;
    bool boxShown = false;
    QString underBox = QStringLiteral("no box was shown");
    QString namingBox;
    QString boxClosed = QStringLiteral("the box was never closed");
    const Watch waiting([this] { return !WaitNoteText(*window).isEmpty(); },
                        [&] { askForAnother(kBracket); });
    // The bridge hands the message on from the event loop; without a refusal in a while, the
    // check is released all the same, and the test says what it missed.
    QElapsedTimer clock;
    clock.start();
    const Watch told(
        [&] {
            return waiting.Done() &&
                   (!WaitRefusalText(*window).isEmpty() || clock.elapsed() > 20000);
        },
        [&]
        {
            duringWait = WaitRefusalText(*window);
            s_server->Release();
        });
    const auto atTheBox = [&](QWidget* modal)
    {
        if (!std::exchange(boxShown, true))
        {
            underBox = WaitRefusalText(*window);
            return askForAnother(kAligner);
        }
        namingBox = WaitRefusalText(*window);
        if (namingBox.isEmpty())
            return;
        PressButton(QMessageBox::Ok)(modal);
        boxClosed = WaitRefusalText(*window);
    };
    const ModalAnswerer answers({atTheBox});
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));

    EXPECT_EQ(duringWait.toStdString(),
              "Another case is being opened. Please wait until it is shown.")
        << "the page's message was not refused while the check waited";
    ASSERT_EQ(answers.Texts().size(), 1) << answers.Texts().join('|').toStdString();
    EXPECT_TRUE(answers.Texts().front().startsWith(QStringLiteral("病例信息获取失败")))
        << answers.Texts().front().toStdString();
    EXPECT_EQ(underBox.toStdString(), "") << "the refusal outlived the wait";
    EXPECT_EQ(namingBox.toStdString(), "Please close the message box first.");
    EXPECT_EQ(boxClosed.toStdString(), "") << "the refusal outlived the box";
    EXPECT_EQ(WebChecks(*s_server), QStringList{kAligner});
}

// --- a small window: the note of a long wait, a box ------------------------------------------

// The window at a small laptop's size, at the screen's corner; false when it did not take it.
bool ShowSmall(MainWindow& window)
{
    window.setWindowState(Qt::WindowNoState);
    window.resize(1000, 650);
    window.move(0, 0);
    return QTest::qWaitFor([&window] { return window.size() == QSize(1000, 650); });
}

// The note lies inside the window, and each line it shows (the wait, a refusal) is as large
// as its text needs.
bool ReadsWhole(const MainWindow& window)
{
    const auto whole = [&window](const QLabel& line)
    {
        const QSize needed =
            line.wordWrap() ? QSize(0, line.heightForWidth(line.width())) : line.sizeHint();
        return !line.isVisible() ||
               (window.rect().contains(QRect(line.mapTo(&window, QPoint()), line.size())) &&
                line.width() >= needed.width() && line.height() >= needed.height());
    };
    const QRect giveUp(window.GetWaitGiveUp()->mapTo(&window, QPoint()),
                       window.GetWaitGiveUp()->size());
    return whole(*window.GetWaitNote()) && whole(*window.GetWaitRefusal()) &&
           window.rect().contains(giveUp);
}

// An opening whose photos do not come says what it waits for in the window, whole at a small
// size, until the wait ends: the case's files, then its photos, under which another opening
// asked for meanwhile is refused; then the note goes, and the photos are named as not
// downloaded.
TEST_F(MainWindowTest, AnOpeningSaysWhatItWaitsForUntilTheWaitEnds)
{
    ServeSilentPhotos(*s_server);
    const ScopedVariable timeouts("MOLVEX_HTTP_TIMEOUT_CAP_MS", "2000");
    ASSERT_TRUE(ShowSmall(*window));
    QStringList said;
    QString refused;
    bool whole = true;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window.get(),
                     [&]
                     {
                         const QString text = WaitNoteText(*window);
                         if (text.isEmpty())
                             return;
                         whole = whole && ReadsWhole(*window);
                         if (said.isEmpty() || said.last() != text)
                             said << text;
                         if (text == QLatin1String("Downloading the case photos...") &&
                             refused.isEmpty())
                         {
                             window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase,
                                              kBracket, QStringLiteral("-1"));
                             refused = WaitRefusalText(*window);
                         }
                     });
    poll.start(10);
    const ModalAnswerer answers(Ok(2));
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    poll.stop();

    EXPECT_EQ(said.join('|').toStdString(),
              "Downloading the case files...|Downloading the case photos...");
    EXPECT_EQ(refused.toStdString(),
              "Another case is being opened. Please wait until it is shown.");
    ASSERT_EQ(answers.Texts().size(), 1) << answers.Texts().join('|').toStdString();
    const QStringList lines = answers.Texts().front().split('\n');
    EXPECT_EQ(lines.front(), QStringLiteral("病例照片下载失败"));
    EXPECT_EQ(lines.size(), 12);
    EXPECT_EQ(lines.filter(QStringLiteral("：服务器响应超时")).size(), 11);
    EXPECT_TRUE(whole);
    EXPECT_TRUE(WaitNoteText(*window).isEmpty());
    EXPECT_EQ(CaseTabsShown(), 1);
}

// A photo the reader refuses is told in a box over the window it belongs to, inside it at a
// small size.
TEST_F(MainWindowTest, RefusedPhotoIsToldOverTheWindow)
{
    const QString folder = LocalCopy(QStringLiteral("refused-photo"));
    ASSERT_TRUE(Overwrite(folder + QStringLiteral("/Profile.jpg"), "no photo"));
    ASSERT_TRUE(ShowSmall(*window));
    QRect box;
    const QWidget* owner = nullptr;
    const ModalAnswerer answers({[&box, &owner](QWidget* modal)
                                 {
                                     box = modal->frameGeometry();
                                     owner = modal->parentWidget();
                                     PressButton(QMessageBox::Ok)(modal);
                                 }});
    window->OpenLocalCase(folder);

    EXPECT_EQ(answers.Texts(),
              QStringList{QStringLiteral("病例照片无法读取\nProfile.jpg：照片已损坏或过大")});
    // Its window keeps it over itself, wherever either is moved.
    EXPECT_EQ(owner, window.get());
    EXPECT_TRUE(window->frameGeometry().contains(box))
        << box.x() << "," << box.y() << " " << box.width() << "x" << box.height();
}

// --- the window's title -------------------------------------------------------------------------

// The window's title names the case shown, "<the case title of the tab> - <application>", as
// a desktop program names its document, and the application alone while no case tab is shown:
// it follows every road from a server case's tab.
enum class TitleRoad
{
    WorkbenchShown,
    SecondStage,
    TabClosed,
    FailedOtherCase,
    OtherCase,
    LocalFolder,
};

struct TitleCase
{
    const char* name;
    TitleRoad road;
    const char* shown; // the case title named afterwards; null: the application alone
};

void PrintTo(const TitleCase& c, std::ostream* os)
{
    *os << c.name;
}

class MainWindowTitleTest : public MainWindowTest, public ::testing::WithParamInterface<TitleCase>
{
protected:
    static std::string Named(const char* shown)
    {
        const std::string application = QCoreApplication::applicationName().toStdString();
        return shown ? std::string(shown) + " - " + application : application;
    }
    std::string Title() const { return window->windowTitle().toStdString(); }
};

TEST_P(MainWindowTitleTest, NamesTheCaseShown)
{
    EXPECT_EQ(Title(), Named(nullptr));
    window->ViewPlan(QStringLiteral("5001"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));
    ASSERT_EQ(CaseTabsShown(), 1);
    EXPECT_EQ(Title(), Named("Sample | 5001"));

    const ModalAnswerer answers({PressButton(QMessageBox::Yes), PressButton(QMessageBox::Ok)});
    switch (GetParam().road)
    {
    case TitleRoad::WorkbenchShown:
        window->GetTabWidget()->setCurrentIndex(0);
        break;
    case TitleRoad::SecondStage:
        window->ViewPlan(QStringLiteral("5001"), QStringLiteral("Sample"), kCase, kBracket,
                         QStringLiteral("-1"));
        ASSERT_EQ(CaseTabsShown(), 2);
        break;
    case TitleRoad::TabClosed:
        emit window->GetTabWidget()->tabCloseRequested(1);
        ASSERT_EQ(CaseTabsShown(), 0);
        break;
    case TitleRoad::FailedOtherCase:
        s_server->Canned(QStringLiteral("/Case/queryCaseWebCheckData"),
                         WebCheckRecord(s_server->Url(QStringLiteral("/mode/http404/model.mvd")),
                                        QString(), QString()));
        window->ViewPlan(QStringLiteral("6001"), QStringLiteral("Other"), kOtherCase,
                         QString::number((kSampleCaseId + 1) * 100 + 1), QStringLiteral("-1"));
        ASSERT_EQ(answers.Texts().size(), 2) << answers.Texts().join('|').toStdString();
        break;
    case TitleRoad::OtherCase:
        window->ViewPlan(QStringLiteral("6001"), QStringLiteral("Other"), kOtherCase,
                         QString::number((kSampleCaseId + 1) * 100 + 1), QStringLiteral("-1"));
        break;
    case TitleRoad::LocalFolder:
        window->OpenLocalCase(LocalCopy(QStringLiteral("title")));
        break;
    }
    EXPECT_EQ(Title(), Named(GetParam().shown)) << answers.Texts().join('|').toStdString();
    if (GetParam().road == TitleRoad::WorkbenchShown)
    {
        window->GetTabWidget()->setCurrentIndex(1);
        EXPECT_EQ(Title(), Named("Sample | 5001"));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Roads, MainWindowTitleTest,
    ::testing::Values(TitleCase{"WorkbenchShown", TitleRoad::WorkbenchShown, nullptr},
                      TitleCase{"SecondStage", TitleRoad::SecondStage, "Sample | 5001"},
                      TitleCase{"TabClosed", TitleRoad::TabClosed, nullptr},
                      TitleCase{"FailedOtherCase", TitleRoad::FailedOtherCase, "Sample | 5001"},
                      TitleCase{"OtherCase", TitleRoad::OtherCase, "Other | 6001"},
                      TitleCase{"LocalFolder", TitleRoad::LocalFolder, "Sample | 20240917"}),
    [](const ::testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

// --- photos the opening could not download ----------------------------------------------------

// The profile photo (the server's "photo1") behind a switch of the stand-in, or, without one,
// the case's photo list refused: the opening names what it could not download in one box over
// the window, and the case opens with the other photos.
struct MissingPhoto
{
    const char* name;
    const char* mode; // null: the photo list is refused
    const char* warning;
    int photos; // the photos the case then has
};

void PrintTo(const MissingPhoto& c, std::ostream* os)
{
    *os << c.name;
}

class MainWindowMissingPhotoTest : public MainWindowTest,
                                   public ::testing::WithParamInterface<MissingPhoto>
{
};

TEST_P(MainWindowMissingPhotoTest, IsNamedAndTheCaseOpens)
{
    const MissingPhoto& c = GetParam();
    if (c.mode)
    {
        stCaseRawData raw = mVRestfulApi::GetInstance()->LoadCaseRawData(kCase);
        ASSERT_FALSE(raw.recipe.photo1.isEmpty());
        raw.recipe.photo1 = WithMode(raw.recipe.photo1, QString::fromLatin1(c.mode));
        const QString fields[] = {raw.recipe.photo1,  raw.recipe.photo2, raw.recipe.photo3,
                                  raw.recipe.photo4,  raw.recipe.photo5, raw.recipe.photo6,
                                  raw.recipe.photo7,  raw.recipe.photo8, raw.recipe.photo9,
                                  raw.recipe.photo10, raw.recipe.photo11};
        QJsonObject recipe;
        for (int key = 1; key <= 11; ++key)
            recipe.insert(QStringLiteral("photo%1").arg(key), fields[key - 1]);
        s_server->Canned(
            QStringLiteral("/Recipe/loadCaseRawData"),
            Compact({{QStringLiteral("resultCode"), 200},
                     {QStringLiteral("success"), true},
                     {QStringLiteral("message"), QStringLiteral("ok")},
                     {QStringLiteral("data"), QJsonObject{{QStringLiteral("recipe"), recipe}}}}));
    }
    else
    {
        s_server->Canned(QStringLiteral("/Recipe/loadCaseRawData"), "{}", 500);
    }
    // A silent photo ends at the client's idle limit, shortened here.
    const ScopedVariable timeouts("MOLVEX_HTTP_TIMEOUT_CAP_MS", "3000");
    const ModalAnswerer answers(Ok(2));
    window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, kAligner,
                     QStringLiteral("-1"));

    EXPECT_EQ(answers.Texts().join('|').toStdString(), c.warning);
    ASSERT_EQ(CaseTabsShown(), 1);
    const mVCurrentCase& record = *mVCurrentCase::GetInstance();
    EXPECT_EQ(record.GetPhoto().size(), c.photos);
    EXPECT_EQ(record.GetPhoto(mV::Profile), nullptr);
    const auto* gallery =
        window->GetCurrentCaseTab()->GetSideTabs()->findChild<mVCaseImageGallery*>();
    ASSERT_NE(gallery, nullptr);
    EXPECT_EQ(gallery->findChildren<QLabel*>().size(), c.photos);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, MainWindowMissingPhotoTest,
    ::testing::Values(
        MissingPhoto{"NotFound", "http404",
                     "病例照片下载失败\nProfile.jpg：服务器拒绝了请求（状态码 404）", 10},
        MissingPhoto{"Silent", "silent", "病例照片下载失败\nProfile.jpg：服务器响应超时", 10},
        MissingPhoto{"CutShort", "cut", "病例照片下载失败\nProfile.jpg：服务器在答复前断开了连接",
                     10},
        MissingPhoto{"ListRefused", nullptr, "病例照片获取失败\n服务器出错（状态码 500）", 0}),
    [](const ::testing::TestParamInfo<MissingPhoto>& info)
    { return std::string(info.param.name); });
} // namespace
