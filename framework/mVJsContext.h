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

#include <QByteArray>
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
    // A page's repeat is no action of the user's; what tells them apart is what happened, not
    // when. While a message waits or is handled (a question or box it raised included), the
    // user's input is held by the wait or the box, so an equal message that comes then is the
    // page's own. Once it has ended, an equal message is a new action only if the user acted in
    // the page (NoteUserAction) since the last equal one came; without that it is the page's
    // repeat however long after it comes: a double click, a page's loop at any pace, in bursts
    // or across its reloads, is one action, and the user's retry (his press in the page, then
    // the message) after a box, a 取消 or a cancelled dialog is taken however soon or late it
    // comes. A dropped run of copies is told with one debug line. Equal: the same type with the
    // same values as its handler reads them, so the keys' order, keys not read and a number
    // given as text make no difference.
    //
    // The user pressed in the page (a mouse's button, a touch, a pen) or typed a key that
    // activates (Return, Enter, Space, alone or with Shift, Ctrl, Alt or AltGr held): a message
    // that came before and has ended is a new action when it next comes.
    void NoteUserAction();
    // The messages that came since the user last acted are remembered, each as a fixed-size
    // digest, at most this many: a page sending ever new ones without the user acting makes
    // the bridge forget the oldest, which is then a new action when it next comes. A page that
    // loops over more distinct messages than this thus acts on each again, as it would by
    // sending new ones; over fewer, its loop is one action each.
    static constexpr int kMaxRemembered = 256;

    // Reads the values of keys, in order, from the JSON object text. Every key must be
    // present with a string or a number (a whole number within 32 bits after rounding,
    // given as decimal text) except the last optionalTail keys, which may be missing (later
    // keys then too). False for a text that is not a non-empty object or a failing key.
    static bool ParseJsMessageFields(const QString& json, const QStringList& keys,
                                     QStringList& values, int optionalTail = 0);

public slots:
    void onRecvMsg(const QString& type, const QString& json);

private:
    // A message taken: its digest, as compared with the next ones, and its handling.
    struct Pending
    {
        QByteArray digest;
        std::function<void()> handle;
    };
    // A message that came since the user last acted, and whether its drop has been logged
    // since it was last taken.
    struct Came
    {
        QByteArray digest;
        bool told;
    };

    void HandleNext();
    // True when a message equal to the one of digest waits, is being handled, or came since the
    // user last acted; it then counts as having come again.
    bool IsRepeat(const QByteArray& digest, const char* type);
    // The message of digest came now: remembered as the latest, the oldest forgotten beyond the
    // bound.
    Came& NoteCame(const QByteArray& digest);

    std::deque<Pending> m_pending; // the messages waiting, oldest first
    QTimer* m_turn = nullptr;      // child: hands the next one to the event loop
    int m_running = 0;             // hooks running now, one inside another
    bool m_dropping = false;       // the queue is full and the drop was told
    QSet<QByteArray> m_live;       // the messages waiting or being handled
    std::list<Came> m_came;        // since the user last acted, the latest coming last
    QHash<QByteArray, std::list<Came>::iterator> m_lastCame; // each one's entry in m_came
};
