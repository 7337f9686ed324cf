/*
 * Lays out a row or column of image buttons and passes their clicks to the tab view that encloses
 * the toolbar. The buttons are children of the toolbar's parent, not of the toolbar, so moving,
 * showing and deleting them has to be done here by hand. Since that parent may delete them first,
 * they are held as QPointer and checked before use.
 */
#include "framework/mVToolbar.h"

#include "framework/mVImageButton.h"
#include "framework/mVTabView.h"
#include "framework/mVUtilityTool.h"
#include "kit/mVScreenPoint.h"

mVToolbar::mVToolbar(int buttonWidth, int buttonHeight, bool vertical, QWidget* parent)
    : QWidget(parent), m_buttonWidth(buttonWidth), m_buttonHeight(buttonHeight),
      m_vertical(vertical)
{
}

mVToolbar::~mVToolbar()
{
    for (const QPointer<mVImageButton>& button : m_buttons)
        delete button.data();
}

void mVToolbar::AddButton(int id, const QString& iconStrip, bool checkable, bool debugOnly)
{
    // The button is shown at once but not placed; SetPosition or SetPositionAndGap must follow.
    auto* button = new mVImageButton(id, iconStrip, checkable, parentWidget(), debugOnly);
    button->show();
    m_buttons.append(button);
    const int count = m_buttons.size();
    if (m_vertical)
        resize(m_buttonWidth, count * m_buttonHeight);
    else
        resize(count * m_buttonWidth, m_buttonHeight);
    connect(button, &mVImageButton::clicked, this, &mVToolbar::slotButtonClicked);
}

mVImageButton* mVToolbar::GetBtn(int id) const
{
    for (const QPointer<mVImageButton>& button : m_buttons)
    {
        if (button && button->GetId() == id)
            return button;
    }
    return nullptr;
}

void mVToolbar::EnableButton(int id, bool enable)
{
    if (mVImageButton* button = GetBtn(id))
        button->setEnabled(enable);
}

void mVToolbar::SetPosition(const mVScreenPoint& topLeft)
{
    SetPositionAndGap(topLeft, 0);
}

void mVToolbar::SetPositionAndGap(const mVScreenPoint& topLeft, int gap)
{
    // Coordinates are those of the shared parent. In a column with height 40 and gap 5, starting
    // at y 10, the buttons land at 10, 55 and 100; a deleted button leaves no hole.
    int x = topLeft.X();
    int y = topLeft.Y();
    for (const QPointer<mVImageButton>& button : m_buttons)
    {
        if (!button)
            continue;
        button->setGeometry(x, y, m_buttonWidth, m_buttonHeight);
        if (m_vertical)
            y += m_buttonHeight + gap;
        else
            x += m_buttonWidth + gap;
    }
}

void mVToolbar::Clear()
{
    for (const QPointer<mVImageButton>& button : m_buttons)
    {
        // Deferred deletion lets a button's own click handler call this without destroying the
        // button beneath it.
        if (button)
            button->deleteLater();
    }
    m_buttons.clear();
}

void mVToolbar::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    for (const QPointer<mVImageButton>& button : m_buttons)
    {
        if (button)
            button->setVisible(visible);
    }
    update();
}

bool mVToolbar::Process(int id)
{
    mVTabView* view = mVUtilityTool::GetOwnerTabView(this);
    mVImageButton* button = GetBtn(id);
    if (view && button)
    {
        // The state is set before the view is told, so EnterFunction already finds the button
        // checked.
        if (button->isCheckable())
            button->SetState(mV::Checked);
        view->EnterFunction(id);
    }
    return true;
}

void mVToolbar::slotButtonClicked()
{
    if (auto* button = qobject_cast<mVImageButton*>(sender()))
        Process(button->GetId());
}
