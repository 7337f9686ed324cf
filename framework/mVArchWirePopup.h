#pragma once
// The small hover popup of an image button with the arch-wire check box.

#include "framework/mVAssemblyExport.h"

#include <QWidget>

class QCheckBox;

class MV_ASSEMBLY_EXPORT mVArchWirePopup : public QWidget
{
    Q_OBJECT

public:
    // A frameless tool-tip window; the image button creates it without a parent.
    explicit mVArchWirePopup(QWidget* parent = nullptr);

    bool GetWireSelected() const;
    void SetWireSelected(bool selected);
    bool isMouseInsidePopup() const { return m_mouseInside; }

signals:
    // Emitted when the check box toggles; the popup hides itself right after.
    void wireSelected(bool selected);
    void popupHoverEnter();
    void popupHoverLeave();

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    bool m_mouseInside = false;
    QCheckBox* m_checkBox = nullptr; // child
};
