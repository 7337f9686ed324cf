#pragma once
// The main window with a plan under review as a reviewer, for the tests that modify it.
#include "AppTestCase.h"
#include "MainWindowFixture.h"
#include "app/ModelTabView.h"
#include "app/ModelView.h"
#include "app/OperationForms.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "framework/mVImageButton.h"
#include "framework/mVRestfulApi.h"
#include "math/mVMatrix.h"
#include "render/mVOpenGLRender.h"
#include "render/mVViewMgr.h"

#include <QApplication>
#include <QButtonGroup>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QTest>
#include <optional>

namespace app_test
{
inline const char* const kSubmitPath = "/Treatment/doctorSubmitTreatmentPlan";

class PlanModifyTest : public MainWindowTest
{
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        mVRestfulApi::GetInstance()->SetUserType(QStringLiteral("2"));
    }
    void TearDown() override
    {
        mVRestfulApi::GetInstance()->SetUserType(QString());
        MainWindowTest::TearDown();
    }

    // Opens the plan for review as the stand-in serves it, with the recipe type given; the
    // tab once its first view can draw, or null.
    ModelTabView* Review(const QString& treatmentId, const QString& recipeType = "1")
    {
        window->ViewPlan(QStringLiteral("p1"), QStringLiteral("Sample"), kCase, treatmentId,
                         QStringLiteral("0"));
        ModelTabView* tab = window->GetCurrentCaseTab();
        if (!tab || !tab->GetFirstView()->GetModifyButton())
            return nullptr;
        WaitForPaint(*tab);
        TabPlanRecord record = tab->GetPlanRecord();
        record.recipeType = recipeType;
        tab->SetPlanRecord(record);
        return tab;
    }
    // Opens the plan under review in a window of the size, in the layout of that many views;
    // the tab, or null.
    ModelTabView* ShowLayout(const QSize& size, int views)
    {
        ModelTabView* tab = Review(kAligner);
        if (!tab)
            return nullptr;
        ModelView& view = *tab->GetFirstView();
        window->setWindowState(Qt::WindowNoState);
        window->resize(size);
        if (!QTest::qWaitFor([&] { return window->size() == size; }))
            return nullptr;
        QApplication::processEvents();
        if (views == 2)
            view.GetSwitchViewButton()->click();
        else if (views == 5)
            ToolButtonOf(*tab, BtnMultiView)->click();
        QApplication::processEvents();
        const size_t shown = view.GetRender()->GetViewMgr().GetAllViews().size();
        return shown == static_cast<size_t>(views) ? tab : nullptr;
    }
    // Enters modification, picks a tooth with a click and moves its final position with the
    // tooth form's lingual step, clicks times; the tooth, or null when none was picked.
    mVTooth* MovePickedTooth(ModelView& view, int clicks)
    {
        view.GetModifyButton()->click();
        view.repaint();
        const auto [tooth, at] = PickableTooth(view);
        if (!tooth)
            return nullptr;
        Click(view, at);
        auto* step = view.GetToothForm()->findChild<QPushButton*>("yin_transMoveBtn");
        if (view.GetSelectedTooth() != tooth || !step)
            return nullptr;
        for (int i = 0; i < clicks; ++i)
            step->click();
        return tooth;
    }
    // Enters bracket mode through the popup of recipe type 3.
    ModelTabView* ReviewBrackets()
    {
        ModelTabView* tab = Review(kBracket, QStringLiteral("3"));
        if (!tab)
            return nullptr;
        window->GetTabWidget()->CheckToolBtn(BtnBrackets, true);
        tab->GetFirstView()->GetModifyButton()->click();
        QButtonGroup* group = tab->GetFirstView()->GetAdjustGroup();
        if (!group)
            return nullptr;
        group->button(0)->click();
        group->button(0)->window()->close();
        return tab;
    }
    // The target of tooth fdi in the plan that a recorded submission names, as the stand-in's
    // store holds it, opened over the served case's model (downloaded into the scratch file
    // named file); none when it cannot be read.
    std::optional<mVMatrix> StoredTarget(const QJsonObject& submission, int fdi,
                                         const char* file) const
    {
        const QString url = QJsonDocument::fromJson(test_framework::BodyOf(submission))
                                .object()
                                .value(QStringLiteral("treatmentPath"))
                                .toString();
        const QString stored = QString::fromStdString(s_scratch->File(file));
        if (!mVRestfulApi::GetInstance()->DownloadFile(url, stored))
            return std::nullopt;
        mVModel reopened;
        if (!reopened.OpenModelFile(mVSampleCase::ModelPath(s_server->CaseFolder().toStdString())))
            return std::nullopt;
        mVPlan* plan = reopened.OpenPlanFile(stored.toStdString());
        const mVTooth* tooth = reopened.GetTooth(fdi);
        mVPlanStage* stage = plan ? plan->GetActiveStage() : nullptr;
        const mVToothStep* target = stage && tooth ? stage->GetTargetStep(tooth) : nullptr;
        if (!target)
            return std::nullopt;
        return target->GetTransform();
    }
    // The target of tooth fdi in the plan of the one submission recorded; none when there is
    // not exactly one or its plan cannot be read.
    std::optional<mVMatrix> SubmittedTarget(int fdi, const char* file) const
    {
        const QList<QJsonObject> submissions = RequestsTo(QLatin1String(kSubmitPath));
        if (submissions.size() != 1)
            return std::nullopt;
        return StoredTarget(submissions.front(), fdi, file);
    }
};
} // namespace app_test
