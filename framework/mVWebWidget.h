#pragma once
// The web workbench: the case server's workbench page ("webUrl") in a web engine view, with
// the bridge published on a web channel as "qtContext". The page stays on the configured
// origin: navigation of the page or of any frame in it (redirects included) to any other
// scheme, host or port is refused and certificate errors are never accepted, so no other page
// reaches the bridge.
// "webUrl" must be https, or http to a loopback host; otherwise nothing is loaded. A page that
// does not load, or whose process ends, is replaced by the program's own page saying what to
// do (press the tab's refresh, which calls Reload). That page needs a process too: after a few
// ends with no workbench loaded since, the same words are shown in Qt's own widgets over the
// view, and nothing is loaded until Reload, which starts the count afresh.
// The page's alert(), confirm() and prompt() and its question on leaving open no box: each is
// answered at once, confirm() and prompt() as cancelled, the question on leaving as agreed,
// and written to the debug output, those that follow one closely as a count.
// What the page sends the program (console messages, title changes, web-channel messages) is
// held to a budget a second by a script the page gets in every frame, which drops or holds
// back the rest; a page that reaches the engine past it faster than the budget allows (as a
// frame it has just made can, or the engine's own console lines) has its process ended, as
// the engine's queue of what the program has not handled would otherwise grow without bound.
// The user's presses in the page, by any pointing device, and the keys that activate what has
// its focus (Return, Enter, Space, alone or with Shift, Ctrl, Alt or AltGr held; not held
// down) are told to the bridge, which tells by them the user's action from the page's repeat
// of a message.

#include "framework/mVAssemblyExport.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
#include <QWindow>
#include <memory>

class QWebChannel;
class mVJsContext;

class MV_ASSEMBLY_EXPORT mVWebWidget : public QWebEngineView
{
    Q_OBJECT

public:
    // The bridge's Qt parent is parent (the main window).
    explicit mVWebWidget(QWidget* parent);
    ~mVWebWidget() override;

    // Reloads the page shown; after the program's page or its notice, the workbench again.
    void Reload();

    // Whether url has the scheme, host and port of allowed.
    static bool IsSameOrigin(const QUrl& url, const QUrl& allowed);
    // https, or http to a loopback host.
    static bool IsAllowedWorkbench(const QUrl& url);

protected:
    // Links and scripts open no windows.
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    // The notice covers the whole view.
    void resizeEvent(QResizeEvent* event) override;
    // Tells the bridge of each press (a mouse's button, a touch, a pen) and activating key that
    // reaches the view or a widget in it (the page's input goes to a child, which the engine may
    // replace), and of each activating key its window takes while the focus is in the view.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Whether the notice of a renderer that cannot start is up.
    bool IsStopped() const;
    // Stops what the page loads and puts the notice up.
    void ShowStoppedNotice();
    // Follows the widgets put in the view, and the window it is shown in, for the user's input.
    void Watch(const QEvent& event);
    bool HasFocusInside() const;

    std::unique_ptr<QWebChannel> m_channel;
    QUrl m_workbench;            // the configured page
    bool m_showsOwnPage = false; // the program's page (or its notice) stands for the workbench
    int m_endsWithoutTheWorkbench = 0;  // the page's process's ends since the workbench loaded
    QWidget* m_stoppedNotice = nullptr; // child, made when first shown
    QPointer<QWindow> m_window;         // the window shown in, watched for keys
    // Owned; deleted here unless its Qt parent went first.
    QPointer<mVJsContext> m_context;
};
