/*
 * Runs a panel that floats over its parent widget, with a separate toolbar holding OK, cancel,
 * undo and collapse buttons. Button ids reach ProcessOperation, which applies or cancels and
 * leaves the view's function, undoes a step, collapses the panel, or hands an id it does not know
 * to the page's own hook. Undo records form a bounded stack that also decides whether the undo
 * button is enabled. The toolbar exists only after CreateOperBar, so later methods test for it
 * first.
 */
#include "framework/mVPage.h"

#include "framework/mVForm.h"
#include "framework/mVImageButton.h"
#include "framework/mVTabView.h"
#include "framework/mVToolbar.h"
#include "framework/mVUndoData.h"
#include "framework/mVUtilityTool.h"
#include "kit/mVScreenPoint.h"

#include <QPainter>
#include <QWheelEvent>

mVPage::mVPage(int tabBtnId, QWidget* parent) : QWidget(parent), m_tabBtnId(tabBtnId)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

mVPage::~mVPage()
{
    // The toolbar is created with the page's parent, not the page, so destroying the page's
    // children would not reach it.
    delete m_operBar.data();
    delete m_propForm.data();
}

void mVPage::CreateOperBar()
{
    m_operBar = new mVToolbar(48, 40, false, parentWidget());
    // The hook runs first, so a page's own buttons come before the four common ones.
    AppendOperBtn();
    m_operBar->AddButton(OperOk, QStringLiteral("://res/PNG/ok.png"), false, false);
    m_operBar->AddButton(OperCancel, QStringLiteral("://res/PNG/cancel.png"), false, false);
    m_operBar->AddButton(OperUndo, QStringLiteral("://res/PNG/undo.png"), false, false);
    m_operBar->AddButton(OperCollapse, QStringLiteral("://res/PNG/float_right.png"), false, false);
    m_operBar->EnableButton(OperUndo, false);
}

void mVPage::ProcessOperation(int id)
{
    mVTabView* view = mVUtilityTool::GetOwnerTabView(this);
    switch (id)
    {
    case OperOk:
        // A false Apply() keeps the function open; cancelling leaves it regardless. Without an
        // owning view the page still applies.
        if (Apply() && view)
            view->ExitFunction();
        break;
    case OperCancel:
        Cancel();
        if (view)
            view->ExitFunction();
        break;
    case OperUndo:
        UndoOneStep();
        break;
    case OperCollapse:
        ShowHidePage();
        break;
    default:
        ProcessPageOperation(id);
        break;
    }
}

void mVPage::PushUndoData(std::unique_ptr<mVUndoData> record)
{
    if (!record)
        return;
    // Room is made before the push, so a full list loses its oldest record and the count never
    // passes kMaxUndoRecords.
    if (static_cast<int>(m_undoList.size()) >= kMaxUndoRecords)
        m_undoList.erase(m_undoList.begin());
    m_undoList.push_back(std::move(record));
    UpdateUndoButton();
}

void mVPage::UndoOneStep()
{
    if (!m_undoList.empty())
    {
        // Taken off the list first so that an Undo() pushing a record cannot disturb it.
        std::unique_ptr<mVUndoData> record = std::move(m_undoList.back());
        m_undoList.pop_back();
        record->Undo();
    }
    // Read after Undo() has run, so a record pushed by it keeps the button enabled.
    UpdateUndoButton();
    UpdateParentView();
}

void mVPage::UpdateUndoButton()
{
    if (m_operBar)
        m_operBar->EnableButton(OperUndo, !m_undoList.empty());
}

void mVPage::ShowHidePage()
{
    mVImageButton* collapse = m_operBar ? m_operBar->GetBtn(OperCollapse) : nullptr;
    if (isVisible())
    {
        hide();
        if (collapse)
            collapse->SwitchIcon(QStringLiteral("://res/PNG/float_left.png"));
        if (m_operBar)
            m_operBar->setVisible(false);
        if (collapse)
            collapse->show();
    }
    else
    {
        show();
        if (collapse)
            collapse->SwitchIcon(QStringLiteral("://res/PNG/float_right.png"));
        if (m_operBar)
            m_operBar->setVisible(true);
    }
    // Must follow the visibility change, because the toolbar's place depends on isVisible().
    UpdateLocation();
}

void mVPage::ShowPropForm(bool show)
{
    if (m_propForm)
        m_propForm->setVisible(show);
}

void mVPage::UpdateParentView()
{
    if (QWidget* parent = parentWidget())
        parent->update();
}

void mVPage::UpdateLocation()
{
    SetPosition();
    if (!m_operBar)
        return;
    const QRect page = geometry();
    const int parentWidth = parentWidget() ? parentWidget()->width() : 0;
    // The bar lines up with the page's right edge, or with the parent's when the page is hidden.
    // With a parent 1000 wide, a page 300 wide and a bar 200 wide, the page sits at 650 and ends
    // at 949, so x is 749; hidden, it is 800.
    const int x = (isVisible() ? page.left() + page.width() - 1 : parentWidth) - m_operBar->width();
    const int y = page.top() - m_operBar->height() - 5;
    m_operBar->SetPosition(mVScreenPoint(x, y));
}

void mVPage::SetShown(bool shown)
{
    // A dummy page never shows its panel, yet its toolbar still follows shown and then sits at the
    // parent's right edge.
    setVisible(shown && !IsDummy());
    if (m_operBar)
        m_operBar->setVisible(shown);
    if (shown)
        UpdateLocation();
}

void mVPage::SetPosition()
{
    const int parentWidth = parentWidget() ? parentWidget()->width() : 0;
    const int barHeight = m_operBar ? m_operBar->height() : 0;
    move(parentWidth - width() - 50, barHeight + 50);
}

void mVPage::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    {
        QPainter painter(this);
        painter.setPen(QColor(255, 255, 255, 10));
        painter.setBrush(QColor(255, 255, 255, RequireLightBackground() ? 10 : 192));
        painter.drawRoundedRect(rect(), 10, 10, Qt::AbsoluteSize);
    }
    // Called once the block above has ended its painter, since a widget takes one active painter
    // at a time and the hook may open its own.
    OnPaint(event);
}

// Left empty on purpose of propagation: the QWidget default would ignore the event and pass it on
// to the parent.
void mVPage::mouseMoveEvent(QMouseEvent*) {}

void mVPage::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void mVPage::showEvent(QShowEvent*) {}

void mVPage::Initialize() {}

bool mVPage::IsDummy() const
{
    return false;
}

// Returning true by default lets the OK button leave the function on pages with nothing to check.
bool mVPage::Apply()
{
    return true;
}

void mVPage::Cancel() {}

bool mVPage::RequireLightBackground() const
{
    return false;
}

void mVPage::OnPaint(QPaintEvent*) {}

void mVPage::AppendOperBtn() {}

void mVPage::ProcessPageOperation(int) {}

void mVPage::Draw() {}

void mVPage::MousePressCallback(const mVScreenPoint&, Qt::MouseButton) {}

void mVPage::MouseReleaseCallback(const mVScreenPoint&, Qt::MouseButton) {}

void mVPage::MouseMoveCallback(const mVScreenPoint&, Qt::MouseButtons, bool) {}

void mVPage::MouseDoubleClickCallback(const mVScreenPoint&, Qt::MouseButton) {}

void mVPage::SelectObjectCallback(mVObject*) {}

void mVPage::ChangeEntityVisibleCallback(mVView*) {}

void mVPage::ChangeStepCallback() {}

bool mVPage::ShowReviewForm() const
{
    return false;
}

int mVPage::GetCurrentStep() const
{
    return 0;
}

void mVPage::ImageChangedCallback() {}
