/*
 * Replays a recorded jaw motion on the model by moving the lower jaw in view 0. FetchRecord
 * downloads the record and loads it into the model, from where the other methods read it. Choosing
 * a motion turns its samples into a list of matrices relative to the first sample, and the slider
 * picks the one to apply, after which the trajectory and the contact colouring follow. Initialize
 * notes the view's state before it hides everything but the jaws, and RestoreView, run on
 * destruction, puts that state back.
 */
#include "app/TrackJawPage.h"

#include "app/ModelView.h"
#include "app/src/MainWindowShared.h"
#include "core/mesh/mVDetectGapCommand.h"
#include "core/mesh/mVFace.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVOBBTree.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/mesh/mVVertex.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVTrackJaw.h"
#include "framework/mVCallOff.h"
#include "framework/mVCurrentCase.h"
#include "framework/mVRestfulApi.h"
#include "framework/mVWaitCursor.h"
#include "kit/mVColor.h"
#include "math/mVFrame.h"
#include "render/mVAstColorFace.h"
#include "render/mVAstLine.h"
#include "render/mVAstTrajectory.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"
#include "render/mVViewDrawInfo.h"
#include "render/mVViewMgr.h"
#include "ui_TrackJawPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QSlider>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>

namespace
{
// The display of a contact: below this depth or clearance (mm) nothing is shown.
constexpr double kMinContact = 0.05;
const mVColor kGreen(0, 255, 0, 255);
const mVColor kBlue(0, 0, 255, 255);
const mVColor kRed(255, 0, 0, 255);

// Ties the text key shown in the combo to the name under which the record keeps the track.
struct Motion
{
    const char* comboKey;
    const char* recordName;
};
// The combo's texts are translated where they are shown (tr), in the page's context.
const Motion kMotions[] = {{QT_TRANSLATE_NOOP("TrackJawPage", "Measure_left"), "Left"},
                           {QT_TRANSLATE_NOOP("TrackJawPage", "Measure_right"), "Right"},
                           {QT_TRANSLATE_NOOP("TrackJawPage", "Measure_front"), "Front"},
                           {QT_TRANSLATE_NOOP("TrackJawPage", "Measure_Retraction"), "Retraction"},
                           {QT_TRANSLATE_NOOP("TrackJawPage", "Measure_Open"), "Open"}};

// Runs from green at 0 through blue at 0.5 to red from 1 on. A depth of 0.25 lies halfway between
// green and blue, 0.75 halfway between blue and red, and both ramps meet in blue at 0.5.
mVColor DepthColor(double d)
{
    if (d <= 0.5)
        return mVColor::GetGradualColor(kGreen, kBlue, 2.0 * d);
    if (d < 1.0)
        return mVColor::GetGradualColor(kBlue, kRed, 2.0 * (d - 0.5));
    return kRed;
}

mVMatrix Identity4()
{
    mVMatrix m(4, 4);
    m.SetIdentity();
    return m;
}

} // namespace

TrackJawPage::TrackJawPage(int tabBtnId, QWidget* parent)
    : mVPage(tabBtnId, parent), m_ui(std::make_unique<Ui::TrackJawPage>()),
      m_view(qobject_cast<ModelView*>(parent))
{
    m_ui->setupUi(this);
    // Filled before the signals are connected, so that the first item becoming current does not
    // start the slot during construction. Initialize calls it instead.
    for (const Motion& motion : kMotions)
        m_ui->comboBox->addItem(tr(motion.comboKey));
    connect(m_ui->checkBox_3, &QCheckBox::toggled, this, &TrackJawPage::on_ShowCondyleSlot);
    connect(m_ui->checkBox, &QCheckBox::toggled, this, &TrackJawPage::on_ShowLineSlot);
    connect(m_ui->checkBox_2, &QCheckBox::toggled, this, &TrackJawPage::on_ShowOcclusalContactSlot);
    connect(m_ui->comboBox, SIGNAL(currentTextChanged(QString)), this,
            SLOT(slotComboxTextChanged(QString)));
    connect(m_ui->horizontalSlider, SIGNAL(valueChanged(int)), this,
            SLOT(slotSliderValueChanged(int)));
    m_ui->checkBox_2->hide();
    m_ui->checkBox_3->hide();
}

TrackJawPage::~TrackJawPage()
{
    // The shapes free GL buffers when deleted.
    if (m_view)
        m_view->makeCurrent();
    // Needs the context made current above, since it deletes the line and the trajectory.
    RestoreView();
    ClearContacts();
}

QComboBox* TrackJawPage::GetCombo() const
{
    return m_ui->comboBox;
}

QSlider* TrackJawPage::GetSlider() const
{
    return m_ui->horizontalSlider;
}

// The combo hands over translated text, so the keys are translated the same way for the
// comparison. Text that matches no motion gives an empty name.
std::string TrackJawPage::MotionKey(const QString& text)
{
    for (const Motion& motion : kMotions)
    {
        if (text == tr(motion.comboKey))
            return motion.recordName;
    }
    return {};
}

// Meant to run once per opening: a second run would replace the saved state with the one the page
// itself has set up, and RestoreView could no longer undo it.
void TrackJawPage::Initialize()
{
    if (!m_view)
        return;
    // RestoreView shows these three controls again.
    m_view->ShowModifyButton(false);
    m_view->ShowViewOpBar(false);
    m_view->ShowSwitchViewButton(false);
    mVModel* model = m_view->GetModel();
    mVView* view0 = m_view->GetRender()->GetViewMgr().GetView(0);
    std::vector<mVEntity*> jaws;
    for (const bool upper : {true, false})
    {
        if (mVJaw* jaw = model->GetJaw(upper))
            jaws.push_back(jaw);
    }
    m_before = std::make_unique<Before>();
    m_before->view0 = view0;
    // Taken before the jaws are made visible further down, so that it holds their earlier
    // visibility.
    m_before->jaws = std::make_unique<EntityVisibility>(jaws);
    if (view0)
    {
        mVViewDrawInfo& info = view0->GetDrawInfos();
        std::vector<mVEntity*> entities;
        model->GetEntities(entities);
        for (mVEntity* entity : entities)
        {
            const bool isJaw = std::find(jaws.begin(), jaws.end(), entity) != jaws.end();
            // Only what the page changes is recorded. An entity other than a jaw that was hidden
            // already is left out of the lists, and so stays hidden after RestoreView.
            if (info.IsHideEntity(entity))
            {
                if (isJaw)
                {
                    m_before->jawsUnhidden.push_back(entity);
                    info.RemoveHideEntity(entity);
                }
            }
            else if (!isJaw)
            {
                m_before->hiddenByPage.insert(entity);
                info.AddHideEntity(entity);
            }
        }
    }
    for (const bool upper : {true, false})
    {
        if (mVJaw* jaw = model->GetJaw(upper))
        {
            // UpdateContacts looks up the jaws' trees in this manager, and RestoreView takes the
            // jaws out again.
            mVOBBTreeMgr::GetInstance()->AddItem(jaw);
            jaw->SetVisible(true);
        }
    }

    // The first motion is already current in the combo, so no change signal would come to load its
    // frames.
    slotComboxTextChanged(tr(kMotions[0].comboKey));
}

void TrackJawPage::SetPosition()
{
    mVPage::SetPosition();
    // The bar stands 5 points above the panel.
    if (m_view)
        m_view->KeepViewsClearOf(*this, m_operBar ? m_operBar->height() + 5 : 0);
}

// Returns true only when the record has been read into the model. Every failure is told to the
// user except two: a download the user gave up, and a view that was gone by the time it ended.
bool TrackJawPage::FetchRecord(ModelView& view)
{
    // The server's file name never forms a path: the record is saved under a fixed name.
    const QString url = mVCurrentCase::GetInstance()->GetJawLowerTrackUrl();
    // The folder is deleted with this object at the end of the function, so the file must be read
    // before returning.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("track.mvj"));
    const QString downloadFailed = tr("Failed to download the Mvj file");
    // Worded as the case files' downloads: why it failed, the disk or the server.
    QString warning;
    mVRestfulApi* api = mVRestfulApi::GetInstance();
    bool diskFull = false;
    // The view may be destroyed while the download is waited for. The pointer then turns null and
    // is checked before the view is used again.
    const QPointer<ModelView> alive(&view);
    if (url.isEmpty())
        warning = downloadFailed;
    else if (!folder.isValid())
        warning = MainWindowShared::FolderFailure(downloadFailed, folder);
    else
    {
        // Both objects live only in this block, so the waiting state and cursor have ended before
        // a warning box opens.
        const mVCallOff::UserWait waiting(tr("Downloading the jaw motion record..."));
        const mVWaitCursor wait;
        if (!api->DownloadFile(url, path, &diskFull))
            warning = mVRestfulApi::FailureWarning(
                mVRestfulApi::DownloadWarning(downloadFailed, diskFull), api->LastFailure());
        // Given up, the page does not open and nothing is told.
        if (waiting.IsGivenUp())
            return false;
    }
    if (!alive)
        return false;
    if (!warning.isEmpty())
    {
        MainWindowShared::Warn(&view, warning);
        return false;
    }
    if (!view.GetModel()->OpenTrackJaw(path.toStdString()))
    {
        MainWindowShared::Warn(&view, tr("Failed to read the Mvj file"));
        return false;
    }
    return true;
}

void TrackJawPage::ResetRecordTransform()
{
    // The display transform is derived from the file's move matrix each time, so every
    // action shows the same picture.
    mVTrackJaw* record = m_view ? m_view->GetModel()->GetTrackJaw() : nullptr;
    if (!record)
        return;
    mVMatrix display = Identity4();
    mVMatrix move = record->GetMoveMatrix();
    // Inverse() turns the matrix into its own inverse and so stands last, after the checks on the
    // original values. An identity, empty or singular move matrix leaves the display transform at
    // identity.
    if (!move.IsIdentity() && move.HasValue() && move.Inverse())
        display = move;
    record->SetTransform(display);
}

void TrackJawPage::slotComboxTextChanged(QString text)
{
    const mVTrackJaw* record = m_view ? m_view->GetModel()->GetTrackJaw() : nullptr;
    if (!record)
        return;
    ResetRecordTransform();
    const std::vector<std::vector<mVPoint>> samples = record->GetTrack(MotionKey(text));
    // With fewer than two samples there is no motion to play, and the frames and the slider stay
    // as they were.
    if (samples.size() < 2)
        return;
    const auto frameOf = [](const std::vector<mVPoint>& p) -> std::unique_ptr<mVFrame>
    {
        if (p.size() < 4)
            return nullptr;
        // The second point is the middle between p[1] and p[2]: for (0, 0, 0) and (10, 0, 0) it is
        // (5, 0, 0). All four points are used, hence the size check above.
        return mVFrame::ThreePoint(p[0], p[1] + (p[2] - p[1]) / 2.0, p[3]);
    };
    m_frames.clear();
    const std::unique_ptr<mVFrame> first = frameOf(samples.front());
    for (const std::vector<mVPoint>& sample : samples)
    {
        const std::unique_ptr<mVFrame> frame = frameOf(sample);
        // Each matrix leads from the first sample's frame to this one, not from the sample before,
        // so the slider can jump anywhere without adding up steps. Samples with too few points are
        // skipped, and if the first is one of them the list stays empty.
        if (first && frame)
            m_frames.push_back(first->GetTransformToFrame(*frame).ToMatrix());
    }
    // The frames must be complete by now: narrowing the range can change the slider's value, which
    // calls slotSliderValueChanged at once. For 120 frames the range is 0 to 119, for none it is 0
    // to 0.
    m_ui->horizontalSlider->setRange(0, std::max(0, static_cast<int>(m_frames.size()) - 1));
    m_ui->horizontalSlider->setSingleStep(1);
    // Redraws the trajectory for the new motion if the line is switched on, and also takes the
    // slider back to the start in that case.
    on_ShowLineSlot(m_ui->checkBox->isChecked());
}

void TrackJawPage::slotSliderValueChanged(int index)
{
    // An index without a frame is ignored, which covers an empty motion as well.
    if (!m_view || index < 0 || static_cast<size_t>(index) >= m_frames.size())
        return;
    m_view->makeCurrent();
    mVJaw* lower = m_view->GetModel()->GetJaw(false);
    mVView* view0 = m_view->GetRender()->GetViewMgr().GetView(0);
    // Comes before UpdateContacts, which reads this placement back from view 0 to test the jaws in
    // the pose shown.
    if (lower && view0)
        view0->GetDrawInfos().UpdateTransform(lower, m_frames[static_cast<size_t>(index)], false);
    if (m_trajectory)
        m_trajectory->SetIndex(index);
    UpdateContacts();
    m_view->update();
}

void TrackJawPage::on_ShowLineSlot(bool on)
{
    const mVTrackJaw* record = m_view ? m_view->GetModel()->GetTrackJaw() : nullptr;
    if (!record)
        return;
    m_view->makeCurrent();
    ResetRecordTransform();
    if (on)
    {
        // An existing trajectory is emptied and filled again. Only a new one is handed to the
        // renderer, so the shape is never registered twice.
        const bool created = !m_trajectory;
        if (created)
        {
            m_trajectory = new mVAstTrajectory();
            m_trajectory->SetColor(kGreen);
        }
        else
            m_trajectory->clear();
        for (const std::vector<mVPoint>& sample :
             record->GetTrack(MotionKey(m_ui->comboBox->currentText())))
        {
            // The line follows the third point of each sample, and samples without one are left
            // out.
            if (sample.size() > 2)
                m_trajectory->addPoint(sample[2]);
        }
        if (created)
            m_view->GetRender()->AddAssistObject(m_trajectory);
        m_ui->horizontalSlider->setValue(0);
        // Needed besides setValue, which sends no signal when the slider already stands at 0.
        m_trajectory->SetIndex(0);
    }
    else
        RemoveShape(m_trajectory);
    m_view->update();
}

void TrackJawPage::on_ShowCondyleSlot(bool on)
{
    if (!m_view)
        return;
    m_view->makeCurrent();
    // The line is built once and kept until switched off, so a repeated request adds no second
    // one.
    if (on && !m_condyleLine)
    {
        const mVTrackJaw* record = m_view->GetModel()->GetTrackJaw();
        if (record)
        {
            ResetRecordTransform();
            const std::vector<mVPoint> points = record->GetCondylePts();
            // The line joins the first two points. With fewer, nothing is created and the pointer
            // stays null.
            if (points.size() >= 2)
            {
                m_condyleLine = new mVAstLine();
                m_condyleLine->SetLineWidth(5);
                m_condyleLine->SetColor(kRed);
                m_condyleLine->SetInfo(points[0], points[1]);
                m_view->GetRender()->AddAssistObject(m_condyleLine);
            }
        }
    }
    else if (!on)
        RemoveShape(m_condyleLine);
    m_view->update();
}

void TrackJawPage::on_ShowOcclusalContactSlot(bool on)
{
    // Switching on only sets the flag: contacts are computed at the next slider move. Switching
    // off removes them right away.
    m_showContact = on;
    if (on || !m_view)
        return;
    m_view->makeCurrent();
    ClearContacts();
    m_view->update();
}

// Callers make the GL context current first, as the shapes are deleted here.
void TrackJawPage::ClearContacts()
{
    if (m_view)
    {
        for (mVAstColorFace* shape : m_contactShapes)
            m_view->GetRender()->RemoveAssistObject(shape, true);
    }
    m_contactShapes.clear();
}

void TrackJawPage::UpdateContacts()
{
    if (!m_view)
        return;
    if (!m_showContact)
    {
        m_view->update();
        return;
    }
    m_view->makeCurrent();
    // The old shapes were built on meshes reached through m_gapInfo, so they go before it is reset
    // below.
    ClearContacts();
    mVModel* model = m_view->GetModel();
    mVJaw* upper = model->GetJaw(true);
    mVJaw* lower = model->GetJaw(false);
    mVOBBTreeMgr* trees = mVOBBTreeMgr::GetInstance();
    mVOBBTree* upperTree = upper ? trees->GetOBBTree(upper) : nullptr;
    mVOBBTree* lowerTree = lower ? trees->GetOBBTree(lower) : nullptr;
    // Without both trees there is nothing to test, and the contacts stay cleared.
    if (!upperTree || !lowerTree)
        return;
    // Set on every run, as the trees come from a shared manager and keep no pose this page could
    // count on. The upper jaw is the fixed one, the lower takes its placement from view 0, or
    // identity when it has none.
    upperTree->SetTransform(Identity4());
    const mVView* view0 = m_view->GetRender()->GetViewMgr().GetView(0);
    const mVTransformEntity* placed =
        view0 ? view0->GetDrawInfos().GetTransform(lower, false) : nullptr;
    lowerTree->SetTransform(placed ? placed->GetMatrix() : Identity4());

    mVDetectGapCommand command(upperTree, lowerTree, false);
    const bool cut = command.Execute();
    m_gapInfo.reset();
    const mVGapInfo* result = command.GetResult();
    // The sign of the value does not matter: -0.2 is displayed just as 0.2 is, while 0.03 shows
    // nothing.
    if (cut && result && std::abs(result->GetValue()) >= kMinContact)
    {
        // Copied into the page because the command ends with this function, while the shapes built
        // on the copy's meshes stay on screen.
        m_gapInfo = std::make_unique<mVGapInfo>(*result);
        for (const int side : {0, 1})
        {
            mVMesh* mesh = m_gapInfo->GetMesh(side);
            auto* shape = new mVAstColorFace(mesh);
            std::vector<int> faces;
            for (const mVFace* face : m_gapInfo->GetFaces(side))
                faces.push_back(face->GetFaceId());
            shape->SetFaces(faces);
            // Colours are given per vertex by its own depth, so one contact area can run from
            // green to red.
            for (const auto& [vertex, depth] : m_gapInfo->GetVertexDepth(side))
                shape->AddVtxColor(vertex->GetVtxId(), DepthColor(depth));
            shape->SetAttachedEntity(mesh);
            m_view->GetRender()->AddAssistObject(shape);
            m_contactShapes.push_back(shape);
        }
    }
    m_view->update();
}

// Takes the pointer by reference to null the page's own field, which is how the slots tell whether
// the shape exists. A null pointer is accepted.
void TrackJawPage::RemoveShape(mVAstLine*& line)
{
    if (line && m_view)
        m_view->GetRender()->RemoveAssistObject(line, true);
    line = nullptr;
}

void TrackJawPage::RemoveShape(mVAstTrajectory*& trajectory)
{
    if (trajectory && m_view)
        m_view->GetRender()->RemoveAssistObject(trajectory, true);
    trajectory = nullptr;
}

void TrackJawPage::RestoreView()
{
    if (!m_view)
        return;
    mVModel* model = m_view->GetModel();
    mVJaw* lower = model->GetJaw(false);
    mVViewMgr& manager = m_view->GetRender()->GetViewMgr();
    // Moving the saved state out makes this block run at most once. A later call, or one without
    // Initialize before it, only drops the lower jaw's transform and the shapes.
    if (const std::unique_ptr<Before> before = std::move(m_before))
    {
        for (mVJaw* jaw : {model->GetJaw(true), lower})
        {
            if (jaw)
                mVOBBTreeMgr::GetInstance()->RemoveItem(jaw);
        }
        // The hidden set names objects by address only: entries are dropped or added without
        // reaching the objects.
        const std::vector<mVView*> views = manager.GetAllViews();
        // The saved view may have been deleted meanwhile, so its address is looked up among the
        // present views before it is used.
        if (std::find(views.begin(), views.end(), before->view0) != views.end())
        {
            mVViewDrawInfo& info = before->view0->GetDrawInfos();
            for (mVObject* entity : before->hiddenByPage)
                info.RemoveHideEntity(entity);
            std::vector<mVEntity*> entities;
            model->GetEntities(entities);
            for (mVObject* jaw : before->jawsUnhidden)
            {
                // A jaw is hidden again only if the model still contains it. Only addresses are
                // compared, so an entity that is gone is not touched.
                if (std::find(entities.begin(), entities.end(), jaw) != entities.end())
                    info.AddHideEntity(jaw);
            }
        }
        before->jaws->Restore(*model);
        if (mVView* first = manager.GetView(0))
            manager.SetActiveView(first);
        m_view->SwitchSingleOrDoubleView(true);
        m_view->ShowModifyButton(true);
        m_view->ShowViewOpBar(true);
        m_view->ShowSwitchViewButton(true);
    }
    // Without the page's transform the lower jaw is drawn in its own place again instead of in the
    // last pose of the motion.
    if (mVView* view0 = manager.GetView(0); view0 && lower)
        view0->GetDrawInfos().RemoveTransform(lower, false);
    RemoveShape(m_condyleLine);
    RemoveShape(m_trajectory);
    model->CalculateBox();
    m_view->update();
}
