#pragma once
// The two floating forms over the case view that step the selected bracket or tooth and show
// how far it lies from its pose at the start of the modification.

#include "framework/mVForm.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <QVariant>
#include <memory>

class QWidget;
class mVBracket;
class mVFrame;

namespace Ui
{
class BracketOperationForm;
class ToothOperationForm;
} // namespace Ui

// The Euler angles (x, y, z, degrees) of the current pose's axes d, e, f relative to the saved
// pose's axes a, b, c (unit vectors).
mVVector RelativeEulerAngles(const mVVector& a, const mVVector& b, const mVVector& c,
                             const mVVector& d, const mVVector& e, const mVVector& f);

// Moves w to the top right corner of its parent.
void PlaceAtTopRight(QWidget* w);

class BracketOperationForm : public mVForm
{
    Q_OBJECT

public:
    explicit BracketOperationForm(QWidget* parent = nullptr);
    ~BracketOperationForm() override;
    BracketOperationForm(const BracketOperationForm&) = delete;
    BracketOperationForm& operator=(const BracketOperationForm&) = delete;

    void Display(QVariant data) override;
    // Offsets of current's slot frame from saved's, along and about saved's axes (millimetres,
    // degrees); nothing for a null current.
    void ShowOffset(mVBracket saved, mVBracket* current);

signals:
    // Handle index, translate, positive, amount.
    void UpdateBracketSign(int index, bool translate, bool positive, double amount);

private slots:
    void on_j_transMoveBtn_clicked();
    void on_y_transMoveBtn_clicked();
    void on_yin_transMoveBtn_clicked();
    void on_h_transMoveBtn_clicked();
    void on_j_rotateBtn_clicked();
    void on_y_rotateBtn_clicked();
    void on_s_rotateBtn_clicked();
    void on_c_rotateBtn_clicked();

private:
    void Step(int index, bool translate, bool positive);

    std::unique_ptr<Ui::BracketOperationForm> m_ui;
};

class ToothOperationForm : public mVForm
{
    Q_OBJECT

public:
    explicit ToothOperationForm(QWidget* parent = nullptr);
    ~ToothOperationForm() override;
    ToothOperationForm(const ToothOperationForm&) = delete;
    ToothOperationForm& operator=(const ToothOperationForm&) = delete;

    void Display(QVariant data) override;
    // Offsets of the tooth's own frame placed by current from the same frame placed by saved,
    // along and about the saved placement's axes (millimetres, degrees).
    void ShowOffset(const mVFrame& own, const mVMatrix& saved, const mVMatrix& current);

signals:
    // Handle index, translate, positive, amount.
    void UpdateToothSlot(int index, bool translate, bool positive, double amount);

private slots:
    void on_j_transMoveBtn_clicked();
    void on_j_rotateBtn_clicked();
    void on_y_transMoveBtn_clicked();
    void on_yin_transMoveBtn_clicked();
    void on_h_transMoveBtn_clicked();
    void on_y_rotateBtn_clicked();
    void on_s_rotateBtn_clicked();
    void on_c_rotateBtn_clicked();
    void on_s_transMoveBtn_clicked();
    void on_cj_transMoveBtn_clicked();
    void on_jz_rotateBtn_clicked();
    void on_yz_rotateBtn_clicked();

private:
    void Step(int index, bool translate, bool positive);

    std::unique_ptr<Ui::ToothOperationForm> m_ui;
};
