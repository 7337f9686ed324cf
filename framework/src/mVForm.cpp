#include "framework/mVForm.h"

#include <QCheckBox>
#include <QPainter>
#include <QWheelEvent>

namespace
{
void UnifyStyle(QWidget* form)
{
    for (QWidget* widget : form->findChildren<QWidget*>())
    {
        if (widget->property("KeepStyle").toBool() || !widget->styleSheet().isEmpty())
            continue;
        widget->setFont(QFont(QStringLiteral("Microsoft YaHei"), 12));
        if (qobject_cast<QCheckBox*>(widget))
            widget->setStyleSheet(
                QStringLiteral("QCheckBox::indicator{width: 28px; height: 28px;}"));
    }
}
} // namespace

mVForm::mVForm(QWidget* parent) : QWidget(parent) {}

void mVForm::Display(QVariant) {}

void mVForm::UpdateLocation()
{
    move(50, 50);
}

void mVForm::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QColor(192, 192, 192, 10));
    painter.setBrush(QColor(255, 255, 255, 192));
    painter.drawRoundedRect(rect(), 10, 10, Qt::AbsoluteSize);
}

void mVForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UnifyStyle(this);
}

void mVForm::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void mVForm::mouseMoveEvent(QMouseEvent*) {}

void mVForm::mouseDoubleClickEvent(QMouseEvent*) {}
