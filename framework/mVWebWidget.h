#pragma once
// The web workbench: the case server's workbench page ("webUrl") in a web engine view, with
// the bridge published on a web channel as "qtContext". The page stays on the configured
// origin: navigation of the page or of any frame in it (redirects included) to any other
// scheme, host or port is refused and certificate errors are never accepted, so no other page
// reaches the bridge.
// "webUrl" must be https, or http to a loopback host; otherwise nothing is loaded. A page that
// does not load, or whose process ends, is replaced by the program's own page saying what to
// do (press the tab's refresh, which calls Reload).
// The page's alert(), confirm() and prompt() and its question on leaving open no box: each is
// answered at once, confirm() and prompt() as cancelled, the question on leaving as agreed,
// and written to the debug output, those that follow one closely as a count.

#include "framework/mVAssemblyExport.h"

#include <QPointer>
#include <QUrl>
#include <QWebEngineView>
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

    // Reloads the page shown; after the program's page of a failed load, the workbench again.
    void Reload();

    // Whether url has the scheme, host and port of allowed.
    static bool IsSameOrigin(const QUrl& url, const QUrl& allowed);
    // https, or http to a loopback host.
    static bool IsAllowedWorkbench(const QUrl& url);

protected:
    // Links and scripts open no windows.
    QWebEngineView* createWindow(QWebEnginePage::WebWindowType type) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    std::unique_ptr<QWebChannel> m_channel;
    QUrl m_workbench;            // the configured page
    bool m_showsOwnPage = false; // the program's page stands for the workbench
    // Owned; deleted here unless its Qt parent went first.
    QPointer<mVJsContext> m_context;
};
