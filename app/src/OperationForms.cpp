/*
 * Shows how far a bracket or tooth has moved from its saved pose and turns button clicks into step
 * requests. In both forms ShowOffset passes two frames to OffsetWithin, which gives the shift and
 * turn in the saved frame's axes, and ShowNumber writes their sizes. Each button handler hands a
 * fixed index, kind and direction to Step, which adds the amount from a spin box and emits a
 * signal. The forms move nothing themselves: the figures change only when ShowOffset is called
 * again.
 */
#include "app/OperationForms.h"

#include "core/model/mVBracket.h"
#include "math/mVFrame.h"
#include "ui_BracketOperationForm.h"
#include "ui_ToothOperationForm.h"

#include <QLineEdit>
#include <cmath>

namespace
{
constexpr double kHalfPi = 1.570796326795;
constexpr double kPi = 3.14159265359;

void ShowNumber(QLineEdit* edit, double value)
{
    // The sign is dropped and one decimal kept, so -0.34 reads 0.3: the field tells how far, not
    // which way.
    edit->setText(QString::number(std::fabs(value), 'f', 1));
}

// How far current lies from saved, told in saved's own axes, the axes the step buttons move
// along: the shift along X, Y, Z (millimetres) and the turn (RelativeEulerAngles, degrees).
struct FrameOffset
{
    mVPoint shift;
    mVVector turn;
};

FrameOffset OffsetWithin(const mVFrame& saved, const mVFrame& current)
{
    const mVVector axes[3] = {saved.DirX(), saved.DirY(), saved.DirZ()};
    const mVVector turned[3] = {current.DirX(), current.DirY(), current.DirZ()};
    mVVector inSaved[3];
    for (int i = 0; i < 3; ++i)
    {
        // Component i of inSaved[k] is the part of current axis k along saved axis i. After a
        // quarter turn about the saved Z, the current X lies on the saved Y and inSaved[0] is
        // (0,1,0). The saved axes themselves then become the plain unit axes passed below.
        for (int k = 0; k < 3; ++k)
            inSaved[k][i] = turned[k].Dot(axes[i]);
    }
    const mVVector turn =
        RelativeEulerAngles(mVVector(1, 0, 0), mVVector(0, 1, 0), mVVector(0, 0, 1), inSaved[0],
                            inSaved[1], inSaved[2]);
    return {saved.GlobalToLocal(current.GetOrigin()), turn};
}
} // namespace

// The result is ordered by angle, not by axis: with unit axes for a, b, c, the first value is the
// turn about Z, the second about Y, the third about X. A quarter turn about Z has d = (0,1,0), so
// m[0][1] is 1, m[0][0] is 0 and x comes out as 90.
mVVector RelativeEulerAngles(const mVVector& a, const mVVector& b, const mVVector& c,
                             const mVVector& d, const mVVector& e, const mVVector& f)
{
    double m[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            m[i][j] = a[i] * d[j] + b[i] * e[j] + c[i] * f[j];
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    // Here the cosine k used below would be zero and could not be divided by. The test also
    // catches a value that rounding pushed just above 1, for which asin has no result.
    if (std::fabs(m[0][2]) >= 1.0)
    {
        y = -std::copysign(kHalfPi, m[0][2]);
        z = std::atan2(-m[1][0], m[2][0]);
    }
    else
    {
        y = -std::asin(m[0][2]);
        const double k = std::cos(y);
        x = std::atan2(m[0][1] / k, m[0][0] / k);
        z = std::atan2(m[1][2] / k, m[2][2] / k);
    }
    const double toDegrees = 180.0 / kPi;
    return {x * toDegrees, y * toDegrees, z * toDegrees};
}

void PlaceAtTopRight(QWidget* w)
{
    if (w == nullptr || w->parentWidget() == nullptr)
        return;
    // Uses the parent's present width, so it must be called again after a resize. A form 300 wide
    // in a parent 1200 wide goes to x 900.
    w->move(w->parentWidget()->width() - w->width(), 0);
}

// --- BracketOperationForm ---

BracketOperationForm::BracketOperationForm(QWidget* parent)
    : mVForm(parent), m_ui(std::make_unique<Ui::BracketOperationForm>())
{
    // setupUi also connects the on_..._clicked slots by name, so renaming a button or its slot
    // breaks the link without a compile error.
    m_ui->setupUi(this);
}

BracketOperationForm::~BracketOperationForm() = default;

void BracketOperationForm::Display(QVariant) {}

void BracketOperationForm::ShowOffset(mVBracket saved, mVBracket* current)
{
    if (current == nullptr)
        return;
    // The steps move the slot along its X (mesial) and Y (gingival) and turn it about its Z
    // and X: the slot, not the base, is the point that moves by the step alone.
    const FrameOffset offset = OffsetWithin(saved.GetFrame(false), current->GetFrame(false));
    ShowNumber(m_ui->jy_lineEdit, offset.shift[0]);
    ShowNumber(m_ui->yh_lineEdit, offset.shift[1]);
    // turn[0] is the turn about the slot's Z and turn[2] the one about its X. The turn about Y and
    // the shift along Z have no field here.
    ShowNumber(m_ui->jy_rotate_lineEdit, offset.turn[0]);
    ShowNumber(m_ui->sc_rotate_lineEdit, offset.turn[2]);
}

// The amount comes from the spin box's value: its text follows the locale ("0,5").
void BracketOperationForm::Step(int index, bool translate, bool positive)
{
    const double amount = translate ? m_ui->transStep->value() : m_ui->rotateStep->value();
    emit UpdateBracketSign(index, translate, positive, amount);
}

void BracketOperationForm::on_j_transMoveBtn_clicked()
{
    Step(0, true, false);
}
void BracketOperationForm::on_y_transMoveBtn_clicked()
{
    Step(0, true, true);
}
void BracketOperationForm::on_yin_transMoveBtn_clicked()
{
    Step(1, true, true);
}
void BracketOperationForm::on_h_transMoveBtn_clicked()
{
    Step(1, true, false);
}
void BracketOperationForm::on_j_rotateBtn_clicked()
{
    // Turns use two indices for an axis where moves use one: 4 and 5 turn about the slot's Z, 0
    // and 1 about its X, and the two of a pair carry opposite flags.
    Step(4, false, true);
}
void BracketOperationForm::on_y_rotateBtn_clicked()
{
    Step(5, false, false);
}
void BracketOperationForm::on_s_rotateBtn_clicked()
{
    Step(0, false, false);
}
void BracketOperationForm::on_c_rotateBtn_clicked()
{
    Step(1, false, true);
}

// --- ToothOperationForm ---

ToothOperationForm::ToothOperationForm(QWidget* parent)
    : mVForm(parent), m_ui(std::make_unique<Ui::ToothOperationForm>())
{
    m_ui->setupUi(this);
}

ToothOperationForm::~ToothOperationForm() = default;

void ToothOperationForm::Display(QVariant) {}

void ToothOperationForm::ShowOffset(const mVFrame& own, const mVMatrix& saved,
                                    const mVMatrix& current)
{
    // The steps move the tooth's own frame: X mesial, Y lingual, Z gingival.
    mVFrame before = own;
    // Both transforms are applied to the tooth's own frame, so the shift is that of its origin.
    // Comparing the matrices' translations would mislead: a quarter turn about Z in place at
    // (10,0,0) has the translation (10,-10,0), yet the shift shown is 0.
    before.Transform(saved);
    mVFrame after = own;
    after.Transform(current);
    const FrameOffset offset = OffsetWithin(before, after);
    ShowNumber(m_ui->jy_lineEdit, offset.shift[0]);
    ShowNumber(m_ui->sc_lineEdit, offset.shift[1]);
    ShowNumber(m_ui->yh_lineEdit, offset.shift[2]);
    ShowNumber(m_ui->jy_rotate_lineEdit, offset.turn[1]);
    ShowNumber(m_ui->sc_rotate_lineEdit, offset.turn[2]);
    ShowNumber(m_ui->jz_rotate_lineEdit, offset.turn[0]);
}

void ToothOperationForm::Step(int index, bool translate, bool positive)
{
    const double amount = translate ? m_ui->transStep->value() : m_ui->rotateStep->value();
    emit UpdateToothSlot(index, translate, positive, amount);
}

void ToothOperationForm::on_j_transMoveBtn_clicked()
{
    Step(0, true, false);
}
void ToothOperationForm::on_j_rotateBtn_clicked()
{
    // Indices 2 and 3 turn about the tooth frame's Y, while the bracket form's buttons of the same
    // names use 4 and 5, because slot and tooth frames lay their axes differently.
    Step(2, false, true);
}
void ToothOperationForm::on_y_transMoveBtn_clicked()
{
    Step(0, true, true);
}
void ToothOperationForm::on_yin_transMoveBtn_clicked()
{
    // Gingival is Z in the tooth's frame, hence index 2 where the bracket form sends 1.
    Step(2, true, true);
}
void ToothOperationForm::on_h_transMoveBtn_clicked()
{
    Step(2, true, false);
}
void ToothOperationForm::on_y_rotateBtn_clicked()
{
    Step(3, false, false);
}
void ToothOperationForm::on_s_rotateBtn_clicked()
{
    Step(1, false, false);
}
void ToothOperationForm::on_c_rotateBtn_clicked()
{
    Step(0, false, true);
}
void ToothOperationForm::on_s_transMoveBtn_clicked()
{
    Step(1, true, false);
}
void ToothOperationForm::on_cj_transMoveBtn_clicked()
{
    Step(1, true, true);
}
void ToothOperationForm::on_jz_rotateBtn_clicked()
{
    Step(5, false, true);
}
void ToothOperationForm::on_yz_rotateBtn_clicked()
{
    Step(4, false, false);
}
