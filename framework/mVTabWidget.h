#pragma once
// The tab widget of the main window: shows the current tab view's buttons on the tab bar
// row, paints their captions and the view's title, and forwards their clicks to the view.

#include "framework/mVAssemblyExport.h"

#include <QFont>
#include <QList>
#include <QRect>
#include <QTabWidget>

class QMenu;
class QToolButton;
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
    // Keeps at most kTitleLength characters of title (then "…"): what is painted.
    void SetTitle(const QString& title);
    const QString& GetTitle() const { return m_title; }
    // Centres the buttons right of the tabs; the buttons that do not fit in the widget are
    // hidden and offered by the overflow button's menu instead.
    void UpdateButtonPosition();
    // The current tab's widget as a tab view; null when there is none.
    mVTabView* GetCurrentView() const;

    // Where the title is painted: in the room right of the buttons, elided to it; empty when
    // there is no title or no room.
    QRect GetTitleRect() const;
    // The button offering the listed buttons that do not fit; hidden when all fit. Child.
    QToolButton* GetOverflowButton() const { return m_overflowButton; }

    static constexpr int kTitleLength = 256;

public slots:
    void slotButtonClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // The tab bar's width changes with its tabs: the buttons follow.
    void tabInserted(int index) override;
    void tabRemoved(int index) override;

private:
    struct TitlePlace
    {
        QRect rect;
        QString text; // elided to the rectangle
    };
    TitlePlace PlaceTitle() const;
    void DrawTitle(QPainter& painter);
    void FillOverflowMenu();
    mVImageButton* FindButton(int id) const;

    int m_slotWidth;
    int m_rowHeight;
    int m_captionFontHeight;
    QFont m_captionFont;
    QFont m_titleFont;
    QString m_title;
    QList<mVImageButton*> m_buttons;
    int m_rowEnd = 0;                        // right edge of the button row, overflow included
    QToolButton* m_overflowButton = nullptr; // child
    QMenu* m_overflowMenu = nullptr;         // child of the overflow button
};
