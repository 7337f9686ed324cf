#pragma once

#include "app/ImageMeasurePage.h"
#include "core/model/mVFaceProportion.h"

#include <memory>

class QStandardItemModel;
class mVVector;

namespace Ui
{
class FaceProportionMeasurePage;
}

// The frontal photo at rest: eye centres, the vertical thirds and the horizontal fifths of
// the face, drawn as dashed guide lines and given as ratios to their smallest part.
class FaceProportionMeasurePage : public ImageMeasurePage
{
    Q_OBJECT

public:
    FaceProportionMeasurePage(int tabBtnId, QWidget* parent);
    ~FaceProportionMeasurePage() override;

    void Initialize() override;
    bool IsDummy() const override;
    bool Apply() override;
    void Cancel() override;
    void Draw() override;
    void MouseReleaseCallback(const mVScreenPoint& point, Qt::MouseButton button) override;
    void MouseMoveCallback(const mVScreenPoint& point, Qt::MouseButtons buttons,
                           bool shift) override;

    // The direction between the eye centres on the photo itself (its pixels) and its
    // perpendicular; false unless both are placed apart.
    bool GetHeadAxes(mVVector& u, mVVector& v) const;
    void FillProportionTable();

    mVImageMeasure* GetMeasure() const { return m_measure; }
    QStandardItemModel* GetTableModel() const { return m_tableModel; }

public slots:
    void slotCheckClicked();

private:
    // One column of ratios from the parts of a group, when the whole group is placed.
    void FillColumn(bool second);

    std::unique_ptr<Ui::FaceProportionMeasurePage> m_ui;
    QStandardItemModel* m_tableModel = nullptr; // child of the table view
    mVImageMeasure* m_measure = nullptr;        // the model's, or m_created's
    std::unique_ptr<mVImageMeasure> m_created;  // a new measure until OK hands it over
    mVFaceProportion m_backup;
};
