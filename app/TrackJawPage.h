#pragma once

#include "framework/mVForm.h"
#include "framework/mVPage.h"
#include "math/mVMatrix.h"

#include <QString>
#include <memory>
#include <set>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class EntityVisibility;
class ModelView;
class mVAstColorFace;
class mVAstLine;
class mVAstTrajectory;
class mVGapInfo;
class mVObject;
class mVView;
namespace Ui
{
class TrackJawPage;
}

// Replays a recorded jaw motion on the jaw scans: a combo chooses the motion, a slider moves
// the lower jaw through its samples, check boxes show the motion's path, the condyle line and
// the occlusal contacts at the current sample. The record is the model's (FetchRecord).
class TrackJawPage : public mVPage
{
    Q_OBJECT

public:
    TrackJawPage(int tabBtnId, QWidget* parent);
    ~TrackJawPage() override;
    TrackJawPage(const TrackJawPage&) = delete;
    TrackJawPage& operator=(const TrackJawPage&) = delete;

    // Downloads the case's jaw-motion record and opens it into the view's model; false after
    // a warning over the view that says why. The page opens only once its record has come.
    static bool FetchRecord(ModelView& view);

    void Initialize() override;
    // At the top right, as every page; the views stand beside the panel and its bar.
    void SetPosition() override;

    // The record's motion name for a combo text; empty for an unknown text.
    static std::string MotionKey(const QString& text);
    void UpdateContacts();
    // Gives the view back what it showed before the page: the entities the page hid in the
    // first view shown there again, the jaw scans with their former visibility, the tool bars
    // and one view (undone once; a page that never opened changed none of it). The page's
    // shapes and the lower jaw's placement go in any case.
    void RestoreView();

    const std::vector<mVMatrix>& GetFrames() const { return m_frames; }
    const std::vector<mVAstColorFace*>& GetContactShapes() const { return m_contactShapes; }
    mVAstTrajectory* GetTrajectory() const { return m_trajectory; }
    mVAstLine* GetCondyleLine() const { return m_condyleLine; }
    const mVGapInfo* GetGapInfo() const { return m_gapInfo.get(); }
    QComboBox* GetCombo() const;
    QSlider* GetSlider() const;

public slots:
    void slotComboxTextChanged(QString text);
    void slotSliderValueChanged(int index);
    void on_ShowLineSlot(bool on);
    void on_ShowOcclusalContactSlot(bool on);
    void on_ShowCondyleSlot(bool on);

private:
    void ResetRecordTransform();
    void ClearContacts();
    void RemoveShape(mVAstLine*& line);
    void RemoveShape(mVAstTrajectory*& trajectory);

    std::unique_ptr<Ui::TrackJawPage> m_ui;
    ModelView* m_view; // the parent view; borrowed, it outlives its page
    // Shown shapes are owned by the view's renderer once added; these only name them so the
    // page can take them out again (and delete them through the renderer).
    mVAstLine* m_condyleLine = nullptr;
    mVAstTrajectory* m_trajectory = nullptr;
    std::vector<mVMatrix> m_frames;
    bool m_showContact = false;
    std::vector<mVAstColorFace*> m_contactShapes;
    std::unique_ptr<mVGapInfo> m_gapInfo;
    // What Initialize changed, for RestoreView to undo.
    struct Before
    {
        mVView* view0 = nullptr;                // the view whose hidden set was changed
        std::set<mVObject*> hiddenByPage;       // entities the page hid there
        std::vector<mVObject*> jawsUnhidden;    // jaws hidden there before that it unhid
        std::unique_ptr<EntityVisibility> jaws; // the jaws' visibility
    };
    std::unique_ptr<Before> m_before;
};
