#pragma once
// What the main window shows of the work it waits for. At its foot, a note names the latest
// wait under way, with 取消 beside it to give that wait up (Escape does the same: the waits
// let both through) unless a wait under way cannot be given up, or says that the window is
// closing. Above that name, the note tells the refusal of what is asked while the window is
// busy: a line, not a dialog, so that nothing stands between the user and 取消, and in a frame
// of its own, so that 取消 stays where it was.

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QEvent;
class QFrame;
class QLabel;
class QPushButton;
class QWidget;

class WaitNote : public QObject
{
    Q_OBJECT

public:
    // The note's widgets are children of window, over whatever it shows.
    explicit WaitNote(QWidget& window);
    ~WaitNote() override;
    WaitNote(const WaitNote&) = delete;
    WaitNote& operator=(const WaitNote&) = delete;

    // From now on the note says that the window is closing, with nothing to give up.
    void SetClosing();
    // Lays the note out at the window's foot (after a resize, say); hidden while nothing is
    // waited for.
    void Update();

    // Tells text in the note's refusal line, alone when no wait is named, and returns at once;
    // a refusal while one is told replaces it. It goes with CloseRefusal, and with what held
    // the action it refuses: once closesWith is hidden or gone when one is given (a dialog
    // whose answer is awaited), else once the last wait that runs the event loop has ended.
    void Refuse(const QString& text, QWidget* closesWith);
    void CloseRefusal();

    const QLabel* GetText() const { return m_text; }
    const QLabel* GetRefusal() const { return m_refusal; }
    QAbstractButton* GetGiveUpButton() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Shows box (hidden when not shown) centred with its foot at bottom, its line whole when
    // it fits the window, else wrapped; answers the box's top, or bottom when it is hidden.
    int Place(QFrame& box, QLabel& line, bool shown, int bottom) const;

    QWidget& m_window;
    QFrame* m_note = nullptr;        // child of the window: the wait's name and 取消
    QLabel* m_text = nullptr;        // child of the note
    QPushButton* m_giveUp = nullptr; // child of the note
    QFrame* m_refusalBox = nullptr;  // child of the window, above the note
    QLabel* m_refusal = nullptr;     // child of the refusal's box
    bool m_closing = false;
    QPointer<QWidget> m_refusalFor; // what the refusal speaks of, when it goes with it
};
