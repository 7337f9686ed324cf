#pragma once
// What the main window shows of the work it waits for. At its foot, a note names the latest
// wait under way, with 取消 beside it to give that wait up (Escape does the same: the waits
// let both through) unless a wait under way cannot be given up, or says that the window is
// closing. And the one box that refuses what is
// asked while the window is busy.

#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;
class QFrame;
class QLabel;
class QMessageBox;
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

    // Says text in the refusal: one box, opened without an event loop; while it is up, further
    // refusals reuse it. It closes with CloseRefusal, and with closesWith when one is given (a
    // dialog whose answer is awaited).
    void Refuse(const QString& text, QObject* closesWith);
    void CloseRefusal();
    bool IsRefusing() const;
    bool IsRefusal(const QWidget* widget) const;

    const QLabel* GetText() const { return m_text; }
    QAbstractButton* GetGiveUpButton() const;

private:
    QWidget& m_window;
    QFrame* m_note = nullptr;        // child of the window
    QLabel* m_text = nullptr;        // child of the note
    QPushButton* m_giveUp = nullptr; // child of the note
    bool m_closing = false;
    QPointer<QMessageBox> m_refusal; // child of the window while it is up
};
