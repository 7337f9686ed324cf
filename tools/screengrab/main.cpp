// mvscreengrab --out FILE [--timeout SECONDS]
// mvscreengrab --check FILE
// Grabs the X screen once a second until it shows teeth and gums (pixels in the renderer's
// tooth and gum colours), or until the time-out, and saves the last grab as a PNG. With
// --check it only looks at a saved image. Exits 0 when teeth and gums were seen, 1
// otherwise, 2 on bad arguments.
#include "tools/screengrab/ScreenColours.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[])
{
    // Looking at a saved image needs no display and no application object.
    if (argc == 3 && std::strcmp(argv[1], "--check") == 0)
    {
        const QImage image(QString::fromLocal8Bit(argv[2]));
        return !image.isNull() && screen_colours::ShowsTeethAndGums(image) ? 0 : 1;
    }
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({QStringLiteral("out"), QStringLiteral("PNG file"), QStringLiteral("FILE")});
    parser.addOption({QStringLiteral("timeout"), QStringLiteral("seconds"),
                      QStringLiteral("SECONDS"), QStringLiteral("90")});
    parser.process(app);
    const QString out = parser.value(QStringLiteral("out"));
    bool ok = false;
    const int seconds = parser.value(QStringLiteral("timeout")).toInt(&ok);
    if (out.isEmpty() || !ok || seconds <= 0)
    {
        std::fprintf(stderr, "usage: mvscreengrab --out FILE [--timeout SECONDS]\n");
        return 2;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    const QDeadlineTimer deadline(seconds * 1000);
    QImage last;
    bool seen = false;
    do
    {
        last = screen->grabWindow(0).toImage();
        seen = screen_colours::ShowsTeethAndGums(last);
        if (!seen)
            QThread::sleep(1);
    } while (!seen && !deadline.hasExpired());
    if (last.isNull() || !last.save(out, "PNG"))
    {
        std::fprintf(stderr, "mvscreengrab: could not save %s\n", qPrintable(out));
        return 1;
    }
    return seen ? 0 : 1;
}
