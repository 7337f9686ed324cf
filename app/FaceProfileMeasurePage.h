#pragma once

#include "app/ImageMeasurePage.h"
#include "core/model/mVFaceProfile.h"

#include <memory>

class mVVector;

namespace Ui
{
class FaceProfileMeasurePage;
}

// The profile photo: ear and orbit points, nose tip, chin front and subnasale; the line
// through nose tip and chin front and the reference line through the subnasale across the
// ear-orbit line.
class FaceProfileMeasurePage : public ImageMeasurePage
{
    Q_OBJECT

public:
    FaceProfileMeasurePage(int tabBtnId, QWidget* parent);
    ~FaceProfileMeasurePage() override;

    void Initialize() override;
    bool IsDummy() const override;
    bool Apply() override;
    void Cancel() override;
    void Draw() override;
    void MouseReleaseCallback(const mVScreenPoint& point, Qt::MouseButton button) override;
    void MouseMoveCallback(const mVScreenPoint& point, Qt::MouseButtons buttons,
                           bool shift) override;

    // The ear-orbit direction on the photo itself (its pixels) and its perpendicular; false
    // unless both landmarks are placed apart.
    bool GetHeadAxes(mVVector& u, mVVector& v) const;

    mVImageMeasure* GetMeasure() const { return m_measure; }

public slots:
    void slotCheckClicked();

private:
    std::unique_ptr<Ui::FaceProfileMeasurePage> m_ui;
    mVImageMeasure* m_measure = nullptr;       // the model's, or m_created's
    std::unique_ptr<mVImageMeasure> m_created; // a new measure until OK hands it over
    mVFaceProfile m_backup;
};
