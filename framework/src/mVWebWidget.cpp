#include "framework/mVWebWidget.h"

#include "framework/mVJsContext.h"
#include "framework/mVSystemConfig.h"
#include "framework/src/mVPageBudget.h"

#include <QChildEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QHostAddress>
#include <QKeyEvent>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWindow>
#include <csignal>
#include <sys/types.h>
#include <utility>

namespace
{
int DefaultPort(const QUrl& url)
{
    return url.port(url.scheme() == QLatin1String("https") ? 443 : 80);
}

// The workbench page: stays on its origin and accepts no certificate error.
class WorkbenchPage : public QWebEnginePage
{
public:
    WorkbenchPage(const QUrl& origin, QObject* parent) : QWebEnginePage(parent), m_origin(origin)
    {
        connect(this, &QWebEnginePage::titleChanged, this,
                [this](const QString& title)
                {
                    if (!m_titles.Add(mVPageBudget::Cost(title.size())))
                        EndFlood("title changes");
                });
    }

    // Shows the program's own page, which comes as a data: URL, on the workbench's origin.
    void ShowOwnPage(const QString& html)
    {
        m_ownPage = true;
        setHtml(html, m_origin);
    }
    // Whether the page's last main-frame navigation was refused here (the engine then reports
    // a load that failed); cleared by asking.
    bool TakeRefusal() { return std::exchange(m_refused, false); }

protected:
    // Every frame reaches the web channel, so frames too stay on the workbench's origin; an
    // empty frame ("about:blank", "about:srcdoc") takes the origin of the page that made it.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        if (isMainFrame && std::exchange(m_ownPage, false) && url.scheme() == QLatin1String("data"))
            return true;
        const bool emptyFrame =
            !isMainFrame && url.scheme() == QLatin1String("about") &&
            (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc"));
        if (!emptyFrame && !mVWebWidget::IsSameOrigin(url, m_origin))
        {
            qDebug() << "workbench: navigation to another origin refused";
            m_refused = m_refused || isMainFrame;
            return false;
        }
        // The workbench loads again (the program's page never floods): metered afresh.
        if (isMainFrame)
            m_flooded = false;
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    bool certificateError(const QWebEngineCertificateError&) override { return false; }

    // A page's dialogs are the page's own business: none opens a box over the window, whose
    // own event loop would hold the window for as long as the page repeats it. Each is answered
    // at once, confirm() and prompt() as cancelled: the engine wants the answer before the page
    // goes on, so a box that left the window free could not give it. They are logged as
    // PeriodLog says.
    void javaScriptAlert(const QUrl&, const QString& message) override
    {
        m_dialogs.Log(QStringLiteral("the page's alert, not shown: ") + Excerpt(message));
    }
    bool javaScriptConfirm(const QUrl&, const QString& message) override
    {
        // The page may not keep the user on it: it leaves as if it had not asked.
        if (message == LeavePageQuestion())
        {
            m_dialogs.Log(QStringLiteral("the page's question on leaving it, answered leave"));
            return true;
        }
        m_dialogs.Log(QStringLiteral("the page's confirm, answered cancel: ") + Excerpt(message));
        return false;
    }
    bool javaScriptPrompt(const QUrl&, const QString& message, const QString&, QString*) override
    {
        m_dialogs.Log(QStringLiteral("the page's prompt, answered cancel: ") + Excerpt(message));
        return false;
    }

    // The page's console is its own too: Qt would log every message whole, and a page logging
    // in a loop fills the program's log by the hundred megabytes a minute. Whatever their
    // level, they are logged as PeriodLog says.
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message, int,
                                  const QString&) override
    {
        const char* const kind = level == ErrorMessageLevel     ? "error"
                                 : level == WarningMessageLevel ? "warning"
                                                                : "info";
        m_console.Log(QStringLiteral("the page's console %1: ").arg(QLatin1String(kind)) +
                      Excerpt(message));
        if (!m_consoleUnits.Add(mVPageBudget::Cost(message.size())))
            EndFlood("console messages");
    }

private:
    // A page that asks or logs in a loop does so thousands of times a second. A line is logged
    // unless one of its kind was logged less than kPeriodMs before; those are counted, and their
    // number is logged as the period ends, which starts another, or as the page goes.
    class PeriodLog
    {
    public:
        // counted names the lines in the count, in the plural.
        explicit PeriodLog(const char* counted) : m_counted(counted)
        {
            m_period.setSingleShot(true);
            m_period.setInterval(kPeriodMs);
            QObject::connect(&m_period, &QTimer::timeout, &m_period, [this] { EndPeriod(); });
        }
        ~PeriodLog() { LogCount(); }
        PeriodLog(const PeriodLog&) = delete;
        PeriodLog& operator=(const PeriodLog&) = delete;

        void Log(const QString& line)
        {
            if (m_period.isActive())
            {
                ++m_notLogged;
                return;
            }
            qDebug().noquote() << QStringLiteral("workbench:") << line;
            m_period.start();
        }

    private:
        static constexpr int kPeriodMs = 5000;

        void EndPeriod()
        {
            if (LogCount())
                m_period.start();
        }
        // Logs how many lines were counted, if any; whether it did.
        bool LogCount()
        {
            if (m_notLogged == 0)
                return false;
            qDebug().noquote() << QStringLiteral("workbench: %1 more of the page's %2, not logged "
                                                 "one by one")
                                      .arg(std::exchange(m_notLogged, 0))
                                      .arg(QLatin1String(m_counted));
            return true;
        }

        const char* m_counted;
        QTimer m_period;        // runs from a line logged, or a count logged
        qint64 m_notLogged = 0; // lines counted since then
    };

    // A page that reaches the engine past its budget grows the engine's queue as fast as it
    // sends: its process is ended, and the tab says so (renderProcessTerminated). What the
    // engine still holds of it arrives afterwards, while the program's page loads in a process
    // of its own: only the workbench's next load is metered again.
    void EndFlood(const char* what)
    {
        const qint64 process = renderProcessPid();
        if (process <= 0 || std::exchange(m_flooded, true))
            return;
        qDebug() << "workbench: the page sent" << what
                 << "faster than its budget allows; its process is ended";
        ::kill(static_cast<pid_t>(process), SIGKILL);
    }

    // The engine asks the leave-page question (beforeunload) through javaScriptConfirm, with
    // this text of its own in place of the page's, translated in its own context (the text is
    // the engine's, not one for this library's catalogue).
    static QString LeavePageQuestion()
    {
        static constexpr char kContext[] = "QWebEnginePage";
        static constexpr char kQuestion[] =
            "Are you sure you want to leave this page? Changes that you made may not be saved.";
        return QCoreApplication::translate(kContext, kQuestion);
    }
    // A page's text as logged: its first kLogged characters, however long the page made it.
    static QString Excerpt(const QString& message)
    {
        constexpr int kLogged = 200;
        return message.size() <= kLogged ? message : message.left(kLogged) + QStringLiteral("...");
    }

    QUrl m_origin;
    bool m_ownPage = false; // the next main-frame navigation is ShowOwnPage's
    bool m_refused = false;
    PeriodLog m_dialogs{"dialogs answered"};
    PeriodLog m_console{"console messages"};
    mVPageBudget::Meter m_consoleUnits{mVPageBudget::kConsoleRate, mVPageBudget::kConsoleBurst};
    mVPageBudget::Meter m_titles{mVPageBudget::kTitleRate, mVPageBudget::kTitleBurst};
    bool m_flooded = false; // its process was ended since the workbench last loaded
};

// The program's page in place of the workbench: what happened and what to do.
QString OwnPage(const QString& happened, const QString& toDo)
{
    const QString title = happened.toHtmlEscaped();
    const QString advice = toDo.toHtmlEscaped();
    return QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                          "<style>body{font-family:sans-serif;color:#333;text-align:center;"
                          "margin:12% auto;max-width:40em}</style></head>"
                          "<body><h2>%1</h2><p>%2</p></body></html>")
        .arg(title, advice);
}

QString LoadFailurePage()
{
    return OwnPage(mVWebWidget::tr("The workbench could not be loaded"),
                   mVWebWidget::tr("The server cannot be reached. Check the network connection, "
                                   "then press Refresh page to load the workbench again."));
}

QString EndedTitle()
{
    return mVWebWidget::tr("The workbench page has stopped");
}

QString EndedAdvice()
{
    return mVWebWidget::tr("The page ended unexpectedly. Press Refresh page to load the workbench "
                           "again.");
}

QString EndedPage()
{
    return OwnPage(EndedTitle(), EndedAdvice());
}

// The program's page of an ended process needs a process of its own: after this many ends with
// no workbench loaded since, the engine's renderer is taken as one that cannot start, and
// nothing more is loaded until the tab is refreshed.
constexpr int kMostEndsWithoutTheWorkbench = 3;

// The ended page's words in Qt's own widgets, which need no renderer; hidden.
QWidget* MakeStoppedNotice(QWidget* parent)
{
    auto* notice = new QWidget(parent);
    notice->setAutoFillBackground(true);
    QPalette palette = notice->palette();
    palette.setColor(QPalette::Window, Qt::white);
    notice->setPalette(palette);
    auto* title = new QLabel(EndedTitle(), notice);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.5);
    title->setFont(font);
    auto* advice = new QLabel(EndedAdvice(), notice);
    advice->setWordWrap(true);
    auto* layout = new QVBoxLayout(notice);
    layout->addStretch();
    for (QLabel* label : {title, advice})
    {
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
    }
    layout->addStretch();
    notice->hide();
    return notice;
}

// A key that activates what has the focus in a page (a link, a button, a box's check): Return,
// Enter or Space, alone or with Shift, Ctrl, Alt or AltGr held, with which the page activates
// it all the same. A modifier alone, a letter typed, Escape, Tab or a function key is not the
// user acting on the page, and neither is the Alt of Alt+Tab.
bool IsActivatingKey(const QKeyEvent& key)
{
    // AltGr comes from X11 as the group switch, from Windows as Ctrl+Alt. Meta's chords are
    // the desktop's.
    constexpr Qt::KeyboardModifiers kHeld = Qt::ShiftModifier | Qt::ControlModifier |
                                            Qt::AltModifier | Qt::GroupSwitchModifier |
                                            Qt::KeypadModifier;
    if (key.isAutoRepeat() || (key.modifiers() & ~kHeld) != Qt::NoModifier)
        return false;
    return key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter || key.key() == Qt::Key_Space;
}

// A press by any pointing device (a mouse's button, a touch beginning, a pen's tip: the engine
// takes a pen's press as such and Qt makes no mouse press of it) or an activating key: an
// action of the user's. A double click's second press comes to the widgets as the double click
// alone, and a key held down repeats: one action each.
bool IsUserAction(const QEvent& event)
{
    switch (event.type())
    {
    case QEvent::MouseButtonPress:
    case QEvent::TouchBegin:
    case QEvent::TabletPress:
        return true;
    case QEvent::KeyPress:
        return IsActivatingKey(static_cast<const QKeyEvent&>(event));
    default:
        return false;
    }
}
} // namespace

mVWebWidget::mVWebWidget(QWidget* parent)
    : QWebEngineView(parent), m_channel(std::make_unique<QWebChannel>())
{
    // The page's input reaches the widget the engine puts in the view, and a new one when the
    // engine replaces it: the widgets in the view are watched as they come.
    installEventFilter(this);
    for (QObject* child : children())
        child->installEventFilter(this);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setZoomFactor(screen->logicalDotsPerInch() / 96.0);
    const QUrl url(mVSystemConfig::GetInstance()->GetWebUrl(), QUrl::TolerantMode);
    m_workbench = url;
    auto* page = new WorkbenchPage(url, this);
    setPage(page);
    // A workbench that does not load shows the program's own page, not the engine's.
    page->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(page, &QWebEnginePage::loadFinished, this,
            [this, page](bool ok)
            {
                if (ok && !m_showsOwnPage)
                    m_endsWithoutTheWorkbench = 0;
                // A navigation refused here leaves the workbench as it was.
                const bool refused = page->TakeRefusal();
                if (ok || refused || std::exchange(m_showsOwnPage, true))
                    return;
                qDebug() << "workbench: the page did not load";
                page->ShowOwnPage(LoadFailurePage());
            });
    // A page whose process ended (it crashed, or grew until it was killed) would leave the tab
    // blank and dead: the program's page says so, and the tab's refresh loads the workbench
    // again. Not by itself: a page that ends its process each time it loads would load for
    // ever. A renderer that cannot start at all ends the program's page too: after a few ends
    // Qt's own widgets say so, and no renderer is started until the refresh.
    connect(page, &QWebEnginePage::renderProcessTerminated, this,
            [this, page](QWebEnginePage::RenderProcessTerminationStatus status, int exitCode)
            {
                qDebug() << "workbench: the page's process ended, status" << status << "exit code"
                         << exitCode;
                m_showsOwnPage = true;
                // A start asked for before the notice ends after it.
                if (IsStopped())
                    return;
                if (++m_endsWithoutTheWorkbench >= kMostEndsWithoutTheWorkbench)
                    return ShowStoppedNotice();
                // Once the engine is done with the process that ended.
                QTimer::singleShot(0, page,
                                   [this, page]
                                   {
                                       if (!IsStopped())
                                           page->ShowOwnPage(EndedPage());
                                   });
            });
    // What the page sends the program costs a bounded amount of memory, however fast it sends.
    page->scripts().insert(mVPageBudget::Script());
    m_context = new mVJsContext(parent);
    m_channel->registerObject(QStringLiteral("qtContext"), m_context);
    page->setWebChannel(m_channel.get());
    if (IsAllowedWorkbench(url))
        page->load(url);
    else
        qDebug() << "workbench: webUrl is neither https nor a loopback http address";
    page->setFeaturePermission(QUrl(), QWebEnginePage::Geolocation,
                               QWebEnginePage::PermissionGrantedByUser);
}

void mVWebWidget::Reload()
{
    m_endsWithoutTheWorkbench = 0;
    if (m_stoppedNotice)
        m_stoppedNotice->hide();
    if (std::exchange(m_showsOwnPage, false))
        page()->load(m_workbench);
    else
        reload();
}

mVWebWidget::~mVWebWidget()
{
    // The page goes before the channel it uses, and tells this widget nothing as it goes.
    if (QWebEnginePage* current = page())
    {
        disconnect(current, nullptr, this, nullptr);
        current->setWebChannel(nullptr);
    }
    delete m_context.data();
}

bool mVWebWidget::IsSameOrigin(const QUrl& url, const QUrl& allowed)
{
    return url.isValid() && url.scheme() == allowed.scheme() &&
           url.host().compare(allowed.host(), Qt::CaseInsensitive) == 0 &&
           DefaultPort(url) == DefaultPort(allowed);
}

bool mVWebWidget::IsAllowedWorkbench(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    if (url.scheme() == QLatin1String("https"))
        return true;
    if (url.scheme() != QLatin1String("http"))
        return false;
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QWebEngineView* mVWebWidget::createWindow(QWebEnginePage::WebWindowType)
{
    return nullptr;
}

void mVWebWidget::contextMenuEvent(QContextMenuEvent* event)
{
    event->ignore();
}

void mVWebWidget::resizeEvent(QResizeEvent* event)
{
    QWebEngineView::resizeEvent(event);
    if (m_stoppedNotice)
        m_stoppedNotice->setGeometry(rect());
}

bool mVWebWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == this)
        Watch(*event);
    if (!m_context)
        return QWebEngineView::eventFilter(watched, event);
    // The window gets its input before its widgets: of it only the keys count, which the page
    // takes where the widgets never see them (the engine's widget hands them to a scene item).
    if (watched == m_window)
    {
        if (event->type() == QEvent::KeyPress && IsUserAction(*event) && HasFocusInside())
            m_context->NoteUserAction();
    }
    else if (IsUserAction(*event))
        m_context->NoteUserAction();
    return QWebEngineView::eventFilter(watched, event);
}

void mVWebWidget::Watch(const QEvent& event)
{
    switch (event.type())
    {
    case QEvent::ChildAdded:
        static_cast<const QChildEvent&>(event).child()->installEventFilter(this);
        break;
    case QEvent::ChildRemoved:
        static_cast<const QChildEvent&>(event).child()->removeEventFilter(this);
        break;
    case QEvent::Show:
        // Shown, the view has a window, which may be another than when it was last shown.
        if (QWindow* shownIn = window()->windowHandle(); shownIn != m_window)
        {
            if (m_window)
                m_window->removeEventFilter(this);
            m_window = shownIn;
            if (m_window)
                m_window->installEventFilter(this);
        }
        break;
    default:
        break;
    }
}

bool mVWebWidget::HasFocusInside() const
{
    const QWidget* focus = window()->focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool mVWebWidget::IsStopped() const
{
    return m_stoppedNotice && !m_stoppedNotice->isHidden();
}

void mVWebWidget::ShowStoppedNotice()
{
    qDebug() << "workbench: the page's process ended" << m_endsWithoutTheWorkbench
             << "times without the workbench loading; nothing is loaded until the refresh";
    page()->triggerAction(QWebEnginePage::Stop);
    if (!m_stoppedNotice)
        m_stoppedNotice = MakeStoppedNotice(this);
    m_stoppedNotice->setGeometry(rect());
    m_stoppedNotice->show();
    m_stoppedNotice->raise();
}
