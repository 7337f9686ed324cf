#include "framework/mVWebWidget.h"

#include "framework/mVJsContext.h"
#include "framework/mVSystemConfig.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QHostAddress>
#include <QScreen>
#include <QWebChannel>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>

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
    WorkbenchPage(const QUrl& origin, QObject* parent) : QWebEnginePage(parent), m_origin(origin) {}

protected:
    // Every frame reaches the web channel, so frames too stay on the workbench's origin; an
    // empty frame ("about:blank", "about:srcdoc") takes the origin of the page that made it.
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override
    {
        const bool emptyFrame =
            !isMainFrame && url.scheme() == QLatin1String("about") &&
            (url.path() == QLatin1String("blank") || url.path() == QLatin1String("srcdoc"));
        if (!emptyFrame && !mVWebWidget::IsSameOrigin(url, m_origin))
        {
            qDebug() << "workbench: navigation to another origin refused";
            return false;
        }
        return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
    }

    bool certificateError(const QWebEngineCertificateError&) override { return false; }

private:
    QUrl m_origin;
};
} // namespace

mVWebWidget::mVWebWidget(QWidget* parent)
    : QWebEngineView(parent), m_channel(std::make_unique<QWebChannel>())
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        setZoomFactor(screen->logicalDotsPerInch() / 96.0);
    const QUrl url(mVSystemConfig::GetInstance()->GetWebUrl(), QUrl::TolerantMode);
    auto* page = new WorkbenchPage(url, this);
    setPage(page);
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

mVWebWidget::~mVWebWidget()
{
    // The page goes before the channel it uses.
    if (QWebEnginePage* current = page())
        current->setWebChannel(nullptr);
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
