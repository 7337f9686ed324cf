#pragma once
// The flat push button of every tool bar, operation bar, tab bar and the step strip: its
// look is one of four equal frames cut from an icon strip, one per button state.

#include "framework/mVAssemblyExport.h"

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <QTimer>
#include <array>
#include <memory>

class mVArchWirePopup;

namespace mV
{
// Also the index of the state's frame in the icon strip, from the left.
enum ButtonState
{
    Disabled = 0,
    Normal = 1,
    Hover = 2,
    Checked = 3
};
} // namespace mV

class MV_ASSEMBLY_EXPORT mVImageButton : public QPushButton
{
    Q_OBJECT

public:
    // iconStrip: an image 4w wide holding the four w x h frames; the button takes one
    // frame's size (0 x 0 when the strip cannot be loaded).
    mVImageButton(int id, const QString& iconStrip, bool checkable, QWidget* parent = nullptr,
                  bool debugOnly = false);
    mVImageButton(int id, const QString& iconStrip, bool checkable, const QString& title,
                  QWidget* parent = nullptr, bool debugOnly = false);
    ~mVImageButton() override;

    int GetId() const { return m_id; }
    mV::ButtonState GetState() const { return m_state; }
    const QString& GetTitle() const { return m_title; }
    bool IsDebugMode() const { return m_debugOnly; }

    // Shows the state's frame; the Qt enabled flag is left alone.
    void SetState(mV::ButtonState state);
    // Checkable buttons only: checked -> normal, anything else -> checked.
    void SwitchState();
    // New frames from another strip (the size stays); state normal.
    void SwitchIcon(const QString& iconStrip);

    // Enabling creates the hover popup with its arch-wire check box on first use.
    void EnableArchWirePopup(bool enable);
    // The popup's check state; false without a popup.
    bool GetArchWireState() const;
    // Sets the popup's check box as a click would; nothing without a popup.
    void SetArchWireState(bool selected);

signals:
    void sigWireSelected(bool selected);

protected:
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void LoadFrames(const QString& iconStrip);
    void EndHover();
    void showPopup();
    void hidePopupDelay();
    void initPopup();

    int m_id;
    mV::ButtonState m_state = mV::Normal;
    std::array<QPixmap, 4> m_frames;
    QString m_title;
    bool m_debugOnly;
    bool m_popupEnabled = false;
    std::unique_ptr<mVArchWirePopup> m_popup;
    QTimer m_hideTimer;
};
