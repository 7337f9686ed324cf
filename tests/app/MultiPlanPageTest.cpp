// The multi-plan page's plan menus: what a long list of plans costs to show, counted in the
// bytes its menus keep, and that each entry still loads its own plan and titles the menu once
// it is shown.
#include "app/MultiPlanPage.h"

#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "common/AllocationWatch.h"

#include <QAction>
#include <QMenu>
#include <QSignalSpy>
#include <QWidget>
#include <ctime>
#include <gtest/gtest.h>
#include <vector>

namespace
{
// Main versions 1 .. versions, each holding plans V1 .. Vn with an address of their own.
std::vector<STTreatmentEntityListResults> Versions(int versions, int plans)
{
    std::vector<STTreatmentEntityListResults> list(static_cast<size_t>(versions));
    for (int v = 0; v < versions; ++v)
    {
        STTreatmentEntityListResults& version = list[static_cast<size_t>(v)];
        version.treatmentVersionMain = v + 1;
        version.treatmentEntityList.resize(static_cast<size_t>(plans));
        for (int p = 0; p < plans; ++p)
        {
            STTreatmentEntity& entity = version.treatmentEntityList[static_cast<size_t>(p)];
            entity.treatmentVersion = QString::number(p + 1);
            entity.treatmentPath =
                QStringLiteral("http://127.0.0.1:1/%1/%2.mvp").arg(v + 1).arg(p + 1);
        }
    }
    return list;
}

// The calling thread's own processor time: a busy machine does not stretch it.
double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Filling
{
    int64_t bytes;  // still allocated once the menus are filled
    double seconds; // the GUI thread's time for the filling
};

// Fills a page's menus with one version of plans plans.
Filling Fill(int plans)
{
    QWidget host;
    MultiPlanPage page(BtnMultiPlan, &host);
    const std::vector<STTreatmentEntityListResults> list = Versions(1, plans);
    const int64_t before = test_common::LiveBytes();
    const double start = ThreadSeconds();
    page.FillPlanMenus(list, QStringLiteral("current"));
    const Filling filling{test_common::LiveBytes() - before, ThreadSeconds() - start};
    EXPECT_EQ(page.GetPlanMenu()->actions().at(0)->menu()->actions().size(), plans);
    return filling;
}

// Ten times the plans keep about ten times the bytes, not a hundred, and 10,000 plans fill
// within a second.
TEST(MultiPlanPageMenus, CostInProportionToTheList)
{
    const Filling hundred = Fill(100);
    const Filling thousand = Fill(1000);
    // Checked before the 10,000 plans, which a copy of the list per entry would take
    // gigabytes to fill.
    ASSERT_LT(thousand.bytes, 15 * hundred.bytes)
        << hundred.bytes << " bytes for 100 plans, " << thousand.bytes << " for 1,000";
    const Filling tenThousand = Fill(10000);
    EXPECT_LT(tenThousand.bytes, 15 * thousand.bytes)
        << thousand.bytes << " bytes for 1,000 plans, " << tenThousand.bytes << " for 10,000";
    EXPECT_LT(tenThousand.seconds, 1.0);
}

// An entry of the second version, the last of its 1,000, loads its own plan, and the menu is
// titled with a plan once the tab's second view shows it: a plan that does not come (here the
// second version's first) leaves the title as it was.
TEST(MultiPlanPageMenus, EachEntryLoadsItsOwnPlanAndTheMenuNamesTheOneShown)
{
    ModelTabView tab;
    MultiPlanPage page(BtnMultiPlan, tab.GetFirstView()->parentWidget()->parentWidget());
    const QSignalSpy loads(&page, &MultiPlanPage::signLoadMultiPlan);
    const QString missing = QStringLiteral("http://127.0.0.1:1/2/1.mvp");
    QObject::connect(&page, &MultiPlanPage::signLoadMultiPlan, &tab,
                     [&](const QString& path)
                     {
                         if (path != missing)
                             tab.SetSecondPlanAddress(path);
                     });
    page.FillPlanMenus(Versions(2, 1000), QStringLiteral("current"));
    QMenu& menu = *page.GetPlanMenu();
    ASSERT_EQ(menu.actions().size(), 2);
    EXPECT_EQ(menu.title().toStdString(), "Plan1-V1");

    menu.actions().at(1)->menu()->actions().at(999)->trigger();
    EXPECT_EQ(menu.title().toStdString(), "Plan2-V1000");
    menu.actions().at(1)->menu()->actions().at(0)->trigger();
    EXPECT_EQ(menu.title().toStdString(), "Plan2-V1000");
    ASSERT_EQ(loads.size(), 3);
    EXPECT_EQ(loads.at(0).at(0).toString(), QStringLiteral("http://127.0.0.1:1/1/1.mvp"));
    EXPECT_EQ(loads.at(1).at(0).toString(), QStringLiteral("http://127.0.0.1:1/2/1000.mvp"));
    EXPECT_EQ(loads.at(2).at(0).toString(), missing);
}
} // namespace
