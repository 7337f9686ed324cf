#pragma once
// Held around every wait that runs the event loop while the user looks on: a server's reply,
// a download, the upload, the case photos. While one is up on the GUI thread, the windows
// that were shown when it went up take no user input (mouse, keys, wheel, touch, shortcuts,
// context menus, drops), though they paint, resize and can be closed; a window opened meanwhile
// (a question, a warning) takes input, in this wait and in every later one for as long as it
// stays shown. So nothing the user does can act on what the wait returns to, whichever road
// started it. When the first gate goes up, what the user was doing in those windows ends:
// open menus and popups close, the buttons held down are let go off every widget (a drag ends
// where it stood, a pressed button is not clicked) and hover states clear. Gates nest; one made
// on another thread does nothing. Each deliverable that compiles the request helper in has
// gates of its own.

#include <QObject>
#include <functional>

class QWidget;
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
    // The widget's own timers pause while a gate holds its window, for as long as it lives:
    // for the program's timers that change what is shown (the playback, and the video it
    // records). Other widgets' timers run on: the web view draws through its own.
    static void PauseTimersOf(QWidget* widget);
    // The one control a held window keeps: the button that gives the wait under way up. Its
    // own mouse input reaches it, and Escape pressed in a held window clicks it while it is
    // shown and enabled. Null lets nothing through.
    static void LetThrough(QAbstractButton* giveUp);

private:
    const bool m_up; // made on the GUI thread
};
