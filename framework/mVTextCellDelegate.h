#pragma once
// The delegate of a table whose cells may be too small for their text: a cell that cannot
// show its whole text at its size gives it as a tooltip; one that shows it whole has none.
// Subclasses that lay cells out otherwise override sizeHint, which the test follows.

#include "framework/mVAssemblyExport.h"

#include <QStyledItemDelegate>

class MV_ASSEMBLY_EXPORT mVTextCellDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};
