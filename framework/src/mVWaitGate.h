#pragma once
// Held around every wait that runs the event loop while the user looks on: a server's reply,
// a download, the upload, the case photos. While one is up on the GUI thread, the windows
// that were there when it went up take no user input (mouse, keys, wheel, touch, shortcuts,
// context menus, drops) and their widgets no timer events (playback, auto-repeat), though
// they paint, resize and can be closed; a window opened meanwhile (a question, a warning)
// takes input. So nothing the user does can act on what the wait returns to, whichever road
// started it. Gates nest; one made on another thread does nothing. Each deliverable that
// compiles the request helper in has gates of its own.

#include <QObject>
#include <functional>

class QAbstractButton;

class mVWaitGate
{
public:
    mVWaitGate();
    ~mVWaitGate();
    mVWaitGate(const mVWaitGate&) = delete;
    mVWaitGate& operator=(const mVWaitGate&) = delete;

    // True while a gate is up on the GUI thread.
    static bool IsWaiting();
    // Calls call on the GUI thread each time the last gate up has come down, for as long as
    // context lives.
    static void OnLastEnded(QObject* context, std::function<void()> call);
    // The one control a held window keeps: the button that gives the wait under way up. Its
    // own mouse input reaches it, and Escape pressed in a held window clicks it while it is
    // shown and enabled. Null lets nothing through.
    static void LetThrough(QAbstractButton* giveUp);

private:
    const bool m_up; // made on the GUI thread
};
