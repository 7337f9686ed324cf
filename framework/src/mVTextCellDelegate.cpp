#include "framework/mVTextCellDelegate.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QToolTip>

bool mVTextCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The view's rectangle of a cell is where it paints it, the grid line left out.
    const QSize needed = sizeHint(option, index);
    if (needed.width() <= option.rect.width() && needed.height() <= option.rect.height())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), index.data().toString(), view->viewport(),
                           option.rect);
    return true;
}
