/*
 * Builds a small frameless tooltip-type window holding an icon and one check box, and reports
 * through signals what the user does with it. The check box itself holds the selection, so the
 * getter and setter go straight to it, and a change of its state emits the signal and hides the
 * popup.
 */
#include "framework/mVArchWirePopup.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

mVArchWirePopup::mVArchWirePopup(QWidget* parent) : QWidget(parent)
{
    setWindowFlags(Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                   Qt::NoDropShadowWindowHint);
    // The window itself stays see-through, so only the panel shows and its 4 px rounded corners
    // are not filled in behind.
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_MouseNoMask);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QString());

    auto* panel = new QWidget(this);
    panel->setStyleSheet(
        QStringLiteral("\n        QWidget{\n            background-color:#f0f0f0;\n"
                       "            border:0px solid #ccc;\n"
                       "            border-radius:4px;\n        }\n    "));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(0, 4, 0, 4);
    row->setSpacing(0);

    auto* icon = new QLabel(panel);
    icon->setPixmap(QPixmap(QStringLiteral(":/res/icon/wire_mini.png"))
                        .scaled(22, 22, Qt::KeepAspectRatio, Qt::FastTransformation));
    icon->setFixedSize(22, 22);
    row->addWidget(icon);

    m_checkBox = new QCheckBox(QStringLiteral("弓丝"), panel);
    m_checkBox->setFixedSize(80, 40);
    m_checkBox->setStyleSheet(QStringLiteral("QCheckBox{spacing:0px; font-size:14px; "
                                             "background:transparent;}"
                                             "QCheckBox::indicator{width:22px;height:22px;}"));
    row->addWidget(m_checkBox);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(panel);

    connect(m_checkBox, &QCheckBox::toggled, this,
            [this](bool checked)
            {
                // The signal goes out before the popup hides, so directly connected slots run
                // first.
                emit wireSelected(checked);
                hide();
            });
}

bool mVArchWirePopup::GetWireSelected() const
{
    return m_checkBox->isChecked();
}

void mVArchWirePopup::SetWireSelected(bool selected)
{
    // A real change fires toggled, so it emits wireSelected and hides the popup just as a click
    // does; setting the present state does nothing.
    m_checkBox->setChecked(selected);
}

void mVArchWirePopup::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    // Set before the signal, so the flag is already current when slots run.
    m_mouseInside = true;
    emit popupHoverEnter();
}

void mVArchWirePopup::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    m_mouseInside = false;
    emit popupHoverLeave();
}
