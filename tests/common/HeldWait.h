#pragma once
// A wait of the server client held open by the test, and a drag that such a wait cuts short.
// The wait is a download from a server on this machine that takes the request and answers it
// (404) only once `during` has run inside the wait: what a user does while the window waits is
// done in `during`. The drag comes through the window system, as a user's does: the press goes
// to the widget under it, the moves and the release to the widget that took it. Links the
// framework and Qt Network.

#include "framework/mVEventWait.h"
#include "framework/mVRestfulApi.h"

#include <QHostAddress>
#include <QPoint>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>
#include <functional>
#include <ostream>
#include <utility>

namespace test_common
{
// Runs a wait with `during` inside it; true when `during` ran while the wait was under way.
using WaitRunner = std::function<bool(const std::function<void()>& during)>;

// True once `during` has run while the wait was under way and the wait has ended.
inline bool RunHeldWait(const std::function<void()>& during)
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost))
        return false;
    bool ranInTheWait = false;
    bool asked = false;
    QObject::connect(&server, &QTcpServer::newConnection, &server,
                     [&]
                     {
                         QTcpSocket* socket = server.nextPendingConnection();
                         if (!socket || std::exchange(asked, true))
                             return;
                         ranInTheWait = mVEventWait::IsWaiting();
                         during();
                         socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n"
                                       "Connection: close\r\n\r\n");
                         socket->disconnectFromHost();
                     });
    const QTemporaryDir folder;
    mVRestfulApi::GetInstance()->DownloadFile(
        QStringLiteral("http://127.0.0.1:%1/held").arg(server.serverPort()),
        folder.filePath(QStringLiteral("held")));
    return ranInTheWait;
}

// When the user lets the button go: during the wait, or only after it, the button held through.
enum class LetGo
{
    InTheWait,
    AfterTheWait,
};
inline const char* NameOf(LetGo letGo)
{
    return letGo == LetGo::InTheWait ? "InTheWait" : "AfterTheWait";
}
inline void PrintTo(LetGo letGo, std::ostream* os)
{
    *os << NameOf(letGo);
}

// A drag in a window: pressed with `button` at `at` (window points) and moved by `step`.
struct Drag
{
    QWindow* window;
    QPoint at;
    QPoint step;
    Qt::MouseButton button;
};

// Presses and moves four steps, as a drag under way when a wait begins; the point reached.
inline QPoint PressAndDrag(const Drag& drag)
{
    QTest::mousePress(drag.window, drag.button, {}, drag.at);
    QPoint to = drag.at;
    for (int i = 0; i < 4; ++i)
        QTest::mouseMove(drag.window, to += drag.step);
    return to;
}

// The drag, at `from`, cut by the wait `runWait` runs: the mouse goes on four steps twice as
// long, the button is let go at the end (in the wait or after it), and the mouse moves on three
// steps with no button. True when the wait was under way as the mouse went on.
inline bool CutByAWait(const Drag& drag, QPoint from, LetGo letGo,
                       const WaitRunner& runWait = RunHeldWait)
{
    QPoint to = from;
    const auto goOn = [&]
    {
        for (int i = 0; i < 4; ++i)
            QTest::mouseMove(drag.window, to += 2 * drag.step);
    };
    const auto letGoThere = [&] { QTest::mouseRelease(drag.window, drag.button, {}, to); };
    const bool waited = runWait(
        [&]
        {
            goOn();
            if (letGo == LetGo::InTheWait)
                letGoThere();
        });
    if (letGo == LetGo::AfterTheWait)
    {
        goOn();
        letGoThere();
    }
    for (int i = 0; i < 3; ++i)
        QTest::mouseMove(drag.window, to += drag.step);
    return waited;
}
} // namespace test_common
