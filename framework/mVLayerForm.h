#pragma once
// A tree of check items under group headings; a click on a check item tells the owning tab
// view (ProcessLayerFormEvent with the item's id), which reads the state with IsChecked.

#include "framework/mVAssemblyExport.h"

#include <QMap>
#include <QTreeWidget>

class MV_ASSEMBLY_EXPORT mVLayerForm : public QTreeWidget
{
    Q_OBJECT

public:
    explicit mVLayerForm(QWidget* parent = nullptr);

    // A top-level heading; items added next go under it.
    void AddGroup(const QString& text);
    // A check item under the last group (top-level before any group).
    void AddItem(const QString& text, int id, bool checked);
    // The first item in tree order with that text, with its descendants.
    void HideItem(const QString& text, bool hide);
    bool IsChecked(int id) const;
    void SetChecked(int id, bool checked);
    void SetEnabled(int id, bool enabled);

private slots:
    void slotItemChanged(QTreeWidgetItem* item, int column);

private:
    QTreeWidgetItem* FindCheckItem(int id) const;

    QMap<QTreeWidgetItem*, int> m_items; // check items only; owned by the tree
};
