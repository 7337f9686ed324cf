#pragma once

#include "app/ImageMeasurePage.h"
#include "core/model/mVCephMeasure.h"

#include <memory>
#include <set>

class QItemSelection;
class QStandardItemModel;

namespace Ui
{
class CephMeasurePage;
}

// The cephalometric X-ray: one of nine analyses, its landmarks placed and dragged on the
// photo, its measurements in a table and drawn over the photo (the selected ones in blue),
// brightness and contrast of the shown photo.
class CephMeasurePage : public ImageMeasurePage
{
    Q_OBJECT

public:
    CephMeasurePage(int tabBtnId, QWidget* parent);
    ~CephMeasurePage() override;

    void Initialize() override;
    bool IsDummy() const override;
    bool Apply() override;
    void Cancel() override;
    void Draw() override;
    void MouseReleaseCallback(const mVScreenPoint& point, Qt::MouseButton button) override;
    void MouseMoveCallback(const mVScreenPoint& point, Qt::MouseButtons buttons,
                           bool shift) override;

    void FillResultTable();
    std::set<MeasureItemName> GetSelectedItems() const;

    // Null when the photo did not load.
    mVCephMeasure* GetMeasure() const { return m_measure; }
    QStandardItemModel* GetResultModel() const { return m_resultModel; }

public slots:
    void slotComboxIndexChanged(int index);
    void slotTableSelectionChanged(const QItemSelection& selected,
                                   const QItemSelection& deselected);
    void slotSliderValueChanged(int value);

private:
    // Analysis, table, shown landmarks and wizard for the combo's analysis.
    void PrepareAnalysis(int index);

    std::unique_ptr<Ui::CephMeasurePage> m_ui;
    QStandardItemModel* m_resultModel = nullptr; // child of the table view
    mVCephMeasure* m_measure = nullptr;          // the model's, or m_created's
    std::unique_ptr<mVImageMeasure> m_created;   // a new measure until OK hands it over
    mVCephMeasure m_backup;
};
