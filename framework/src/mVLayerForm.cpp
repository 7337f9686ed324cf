#include "framework/mVLayerForm.h"

#include "framework/mVTabView.h"
#include "framework/mVUtilityTool.h"

#include <QTreeWidgetItemIterator>

mVLayerForm::mVLayerForm(QWidget* parent) : QTreeWidget(parent)
{
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemClicked, this, &mVLayerForm::slotItemChanged);
}

void mVLayerForm::AddGroup(const QString& text)
{
    auto* group = new QTreeWidgetItem(this, QStringList{text});
    group->setExpanded(true);
    setCurrentItem(group);
}

void mVLayerForm::AddItem(const QString& text, int id, bool checked)
{
    QTreeWidgetItem* group = currentItem();
    auto* item = group != nullptr ? new QTreeWidgetItem(group, QStringList{text})
                                  : new QTreeWidgetItem(this, QStringList{text});
    item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
    m_items.insert(item, id);
}

void mVLayerForm::HideItem(const QString& text, bool hide)
{
    for (QTreeWidgetItemIterator it(this); *it != nullptr; ++it)
    {
        if ((*it)->text(0) != text)
            continue;
        // Hiding the item hides its descendants with it; they are marked too.
        (*it)->setHidden(hide);
        for (QTreeWidgetItemIterator child(*it); *child != nullptr; ++child)
        {
            QTreeWidgetItem* ancestor = *child;
            while (ancestor != nullptr && ancestor != *it)
                ancestor = ancestor->parent();
            if (ancestor == nullptr)
                break;
            (*child)->setHidden(hide);
        }
        return;
    }
}

QTreeWidgetItem* mVLayerForm::FindCheckItem(int id) const
{
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it)
        if (it.value() == id)
            return it.key();
    return nullptr;
}

bool mVLayerForm::IsChecked(int id) const
{
    const QTreeWidgetItem* item = FindCheckItem(id);
    return item != nullptr && item->checkState(0) == Qt::Checked;
}

void mVLayerForm::SetChecked(int id, bool checked)
{
    if (QTreeWidgetItem* item = FindCheckItem(id))
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
}

void mVLayerForm::SetEnabled(int id, bool enabled)
{
    if (QTreeWidgetItem* item = FindCheckItem(id))
        item->setDisabled(!enabled);
}

void mVLayerForm::slotItemChanged(QTreeWidgetItem* item, int)
{
    const auto found = m_items.constFind(item);
    if (found == m_items.cend())
        return;
    if (mVTabView* view = mVUtilityTool::GetOwnerTabView(this))
        view->ProcessLayerFormEvent(found.value());
}
