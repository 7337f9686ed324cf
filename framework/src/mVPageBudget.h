#pragma once
// What a page may send the program each second. The engine hands the program every console
// message, title change and web-channel message the page makes, as fast as the page makes them;
// what the program has not handled yet waits in the engine's own queue, which has no bound. A
// page writing 1 KB console messages in a loop thus grows the program by megabytes a second.
//
// The script this gives the page (in every frame, before any of the page's own scripts, in the
// world where they run and where the web channel's transport lives) passes on a bounded amount
// a second of each kind and counts the rest: console calls (dropped; the count goes on later as
// one console line), title changes (held back; the latest goes on when the budget allows) and
// web-channel messages (held back in order in a short queue, 64 messages or 4 MiB, that goes on
// as the budget allows; one repeating a waiting one but for its call id is dropped, as the
// program takes a page's loop of one message as one action, and past the queue's room the rest
// are dropped, counted). Every frame of a page draws on one budget. The
// user's press in the page, or an activating key, fills the web channel's budget again, so the
// message that the user's action makes goes on however the page spent its budget before.
//
// The script does not reach everything: what the engine itself writes to the console (a script
// error, an unhandled rejection), a worker's console, a frame the page has just made (the
// engine runs the script there only once the frame's first document loads), a title set
// through the title element's text nodes. Meter bounds all of it where it arrives.

#include <QElapsedTimer>
#include <QString>
#include <QtGlobal>

class QWebEngineScript;

namespace mVPageBudget
{
// Units a second and the most that may be taken at once, per kind. A unit is a message of up
// to 1 KiB: each further KiB of text costs one more.
constexpr int kConsoleRate = 10;
constexpr int kConsoleBurst = 50;
constexpr int kTitleRate = 10;
constexpr int kTitleBurst = 20;
constexpr int kBridgeRate = 20;
constexpr int kBridgeBurst = 100;

// The units a text of length characters costs.
constexpr qint64 Cost(qint64 length)
{
    return 1 + length / 1024;
}

// The script, run at document creation in the main world of every frame.
QWebEngineScript Script();

// What the program received of one kind, a second at a time. Within a second the script lets
// through at most burst + rate units (a frame that cannot reach the top frame's budget, as a
// sandboxed one, has its own); the meter allows four times that, and room for the engine's own
// messages. More means that the page reaches the engine past the script, as fast as the engine
// takes it, and the engine's queue grows: the page is then ended.
class Meter
{
public:
    Meter(int rate, int burst) : m_allowed(4 * (qint64(rate) + burst) + 200) {}

    // Counts units received now; false while the current second holds more than allowed.
    bool Add(qint64 units)
    {
        if (!m_second.isValid() || m_second.elapsed() >= 1000)
        {
            m_second.start();
            m_units = 0;
        }
        m_units += units;
        return m_units <= m_allowed;
    }

private:
    qint64 m_allowed;
    QElapsedTimer m_second; // started as the current second began
    qint64 m_units = 0;     // received in it
};
} // namespace mVPageBudget
