/*
 * Shows and hides two labels on an owner widget: a yellow tooltip beside a given point and an
 * olive line of text at a fixed spot. SetOwner gives both their parent, so their positions count
 * from the owner's top left corner.
 */
#include "framework/mVGuideWorker.h"

#include "kit/mVScreenPoint.h"

#include <QFont>
#include <QFontMetrics>

mVGuideWorker::mVGuideWorker()
{
    const QFont font(QStringLiteral("Microsoft YaHei"), 12);
    m_tooltip.setFont(font);
    m_wizard.setFont(font);
    m_tooltip.setStyleSheet(QStringLiteral("QLabel{color:rgb(255, 255, 0);}"));
    m_wizard.setStyleSheet(QStringLiteral("QLabel{color:rgb(128, 128, 0);}"));
}

mVGuideWorker::~mVGuideWorker() = default;

void mVGuideWorker::SetOwner(QWidget* owner)
{
    m_tooltip.setParent(owner);
    m_wizard.setParent(owner);
    // An explicit hide keeps the labels from appearing with the owner when it is shown.
    m_tooltip.hide();
    m_wizard.hide();
}

void mVGuideWorker::ShowTooltip(const mVScreenPoint& point, const QString& text)
{
    m_tooltip.setText(text);
    m_tooltip.move(point.X() + 20, point.Y());
    m_tooltip.show();
}

void mVGuideWorker::HideTooltip()
{
    m_tooltip.hide();
}

void mVGuideWorker::ShowWizard(const QString& text)
{
    m_wizard.setText(text);
    m_wizard.setFixedWidth(QFontMetrics(m_wizard.font()).boundingRect(text).width());
    m_wizard.move(100, 100);
    m_wizard.show();
}

void mVGuideWorker::HideWizard()
{
    m_wizard.hide();
}
