#pragma once
// The tab widget of the main window: shows the current tab view's buttons on the tab bar
// row, paints their captions and the view's title, and forwards their clicks to the view.

#include "framework/mVAssemblyExport.h"

#include <QFont>
#include <QList>
#include <QTabWidget>

class mVImageButton;
class mVTabView;

class MV_ASSEMBLY_EXPORT mVTabWidget : public QTabWidget
{
    Q_OBJECT

public:
    // slotWidth: horizontal room of each button; rowHeight: height of the button row.
    mVTabWidget(int slotWidth, int rowHeight, QWidget* parent = nullptr);

    // Reparents the buttons onto this widget; debug-only ones are hidden and left out
    // unless the configuration shows debug tools.
    void AddToolBtn(const QList<mVImageButton*>& buttons);
    // Hides every listed button and forgets them.
    void Reset();
    // The first listed button with id: checked or normal.
    void CheckToolBtn(int id, bool checked);
    // Every listed button with id: normal or disabled (look and state only).
    void EnableButton(int id, bool enable);
    // True iff the first listed button with id is checked.
    bool IsButtonChecked(int id) const;
    void SetTitle(const QString& title);
    void UpdateButtonPosition();
    // The current tab's widget as a tab view; null when there is none.
    mVTabView* GetCurrentView() const;

public slots:
    void slotButtonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void DrawTitle(QPainter& painter);
    mVImageButton* FindButton(int id) const;

    int m_slotWidth;
    int m_rowHeight;
    int m_captionFontHeight;
    QFont m_captionFont;
    QString m_title;
    QList<mVImageButton*> m_buttons;
};
