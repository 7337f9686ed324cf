#pragma once
// An operation bar: a row or column of image buttons placed by coordinates in the bar's
// parent widget. The bar paints nothing; it keeps the buttons and their common size.

#include "framework/mVAssemblyExport.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class mVImageButton;
class mVScreenPoint;

class MV_ASSEMBLY_EXPORT mVToolbar : public QWidget
{
    Q_OBJECT

public:
    // Every button is buttonWidth x buttonHeight; a vertical bar stacks them downwards.
    mVToolbar(int buttonWidth, int buttonHeight, bool vertical, QWidget* parent = nullptr);
    // Deletes the buttons.
    ~mVToolbar() override;

    // The button is a child of the bar's parent widget, owned by the bar.
    void AddButton(int id, const QString& iconStrip, bool checkable, bool debugOnly);
    // The first button with id; null when none has it.
    mVImageButton* GetBtn(int id) const;
    // The Qt enabled flag of that button (its button state stays).
    void EnableButton(int id, bool enable);
    void SetPosition(const mVScreenPoint& topLeft);
    void SetPositionAndGap(const mVScreenPoint& topLeft, int gap);
    // Schedules every button for deletion and forgets them.
    void Clear();
    // The bar and then every button.
    void setVisible(bool visible) override;

    // A button was pressed: a checkable one is checked and the owning tab view's
    // EnterFunction(id) runs. Always true.
    virtual bool Process(int id);

public slots:
    void slotButtonClicked();

private:
    int m_buttonWidth;
    int m_buttonHeight;
    bool m_vertical;
    QList<QPointer<mVImageButton>> m_buttons; // owned; guarded against the parent's deletion
};
