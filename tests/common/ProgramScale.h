#pragma once
// The program's high-DPI start-up for widget tests, before the application object exists,
// with scale as an extra factor over the screen's own: a widget's frame buffer is then larger
// than its size by no whole number, as on a 100 dpi screen or a scaled desktop.

#include <QApplication>
#include <QByteArray>

namespace test_common
{
inline void UseProgramScale(const QByteArray& scale)
{
    qputenv("QT_SCALE_FACTOR", scale);
    QApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
    QApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
}
} // namespace test_common
