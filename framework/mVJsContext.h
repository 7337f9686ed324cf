#pragma once
// The object the workbench page calls through the web channel (published as "qtContext"):
// each message type with its JSON text becomes a call of a hook of the main window (the
// bridge's Qt parent, an mVMainWnd) or of the REST client. Fire-and-forget: nothing goes
// back to the page, and a message that fails its checks is ignored. The call returns at once:
// the message waits in a bounded queue and is handled from the event loop in the order
// received, so the page's next message is handled even while an earlier one's hook still
// waits. However many messages a page sends, what waits, what nests and what is remembered of
// them is bounded.

#include "framework/mVAssemblyExport.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <list>

class QTimer;

class MV_ASSEMBLY_EXPORT mVJsContext : public QObject
{
    Q_OBJECT

public:
    // parent: the main window that receives the hooks.
    explicit mVJsContext(QObject* parent);

    // At most this many messages wait to be handled; one that comes while they wait is
    // dropped (the first of a run with one debug line).
    static constexpr int kMaxPending = 32;
    // At most this many hooks run at once, each inside the local event loop of the one
    // before: the second is a message handled while the first waits (a second opening,
    // refused at once). While both wait, the queue waits.
    static constexpr int kMaxNested = 2;
    // A page's stream of one message is one action. A message equal to one still waiting or
    // being handled is dropped, and so is one that comes less than this after the last equal
    // message came, dropped ones counted: a double click, or a page that repeats an opening
    // every 200 ms for a minute, during its handling and after it, opens it once. Once the page
    // has paused this long, the same message is a new action (a retry after a failure was told,
    // a wait given up or a dialog cancelled) and is handled as the first was, however soon
    // after the first ended. Equal: the same type with the same values as its handler reads
    // them, so the keys' order, keys not read and a number given as text make no difference.
    // The pause is the page's: a message that waited while the thread worked without coming back
    // to the event loop (a hook between its waits, on a slow machine) may have been sent as early
    // as that work began, and is compared as if it had been.
    static constexpr int kRepeatPauseMs = 500;

    // Milliseconds on a clock that never goes back: when a message coming now was sent.
    using Clock = std::function<qint64()>;
    // Replaces the clock the pause is measured on (until then a steady one, told how long the
    // thread's work held messages back) by clock, which must not be empty; set before the first
    // message. For tests, which advance it themselves.
    void SetClock(Clock clock);

    // Reads the values of keys, in order, from the JSON object text. Every key must be
    // present with a string or a number (a whole number within 32 bits after rounding,
    // given as decimal text) except the last optionalTail keys, which may be missing (later
    // keys then too). False for a text that is not a non-empty object or a failing key.
    static bool ParseJsMessageFields(const QString& json, const QStringList& keys,
                                     QStringList& values, int optionalTail = 0);

public slots:
    void onRecvMsg(const QString& type, const QString& json);

private:
    // A message taken: what it is, as compared with the next ones, and its handling.
    struct Pending
    {
        QString identity;
        std::function<void()> handle;
    };
    // When a message last came, taken or dropped as a repeat.
    struct Came
    {
        QString identity;
        qint64 atMs;
    };

    // When the page sent a message coming now, as far as the bridge can tell (milliseconds on a
    // clock that never goes back): not before earliest, not after latest.
    struct Sent
    {
        qint64 earliest;
        qint64 latest;
    };
    class PageClock; // child: tells Sent on a steady clock

    void HandleNext();
    // True when a message equal to the one of identity waits, is being handled, or came less
    // than kRepeatPauseMs before this one may have been sent; it then counts as having come.
    bool IsRepeat(const QString& identity, const Sent& sent);
    // A message taken at now: it waits, and came.
    void NoteTaken(const QString& identity, qint64 now);
    void NoteCame(const QString& identity, qint64 now);

    std::deque<Pending> m_pending; // the messages waiting, oldest first
    QTimer* m_turn = nullptr;      // child: hands the next one to the event loop
    int m_running = 0;             // hooks running now, one inside another
    bool m_dropping = false;       // the queue is full and the drop was told
    QSet<QString> m_live;          // the messages waiting or being handled
    // Each message that came within the pause, once, at its latest coming, the latest last
    // (forgotten by the next message a pause later): as many as the page sent distinct ones
    // in a pause.
    std::list<Came> m_came;
    QHash<QString, std::list<Came>::iterator> m_lastCame; // each one's entry in m_came
    std::function<Sent()> m_sent;
};
