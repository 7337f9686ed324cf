#pragma once
// Collects the debug lines the program prints (from any thread) while it lives, and passes
// them on to the handler installed before it.

#include <QMutex>
#include <QString>
#include <QStringList>
#include <QtGlobal>

namespace test_common
{
class DebugLines
{
public:
    DebugLines() { s_next = qInstallMessageHandler(Record); }
    ~DebugLines() { qInstallMessageHandler(s_next); }
    DebugLines(const DebugLines&) = delete;
    DebugLines& operator=(const DebugLines&) = delete;
    QStringList Take()
    {
        QMutexLocker lock(&Mutex());
        QStringList lines;
        lines.swap(Lines());
        return lines;
    }
    // Whether a line taken so far holds the text.
    bool Saw(const QString& text)
    {
        m_taken += Take();
        return !m_taken.filter(text).isEmpty();
    }
    QString All() const { return m_taken.join(QLatin1Char('|')); }

private:
    static QMutex& Mutex()
    {
        static QMutex mutex;
        return mutex;
    }
    static QStringList& Lines()
    {
        static QStringList lines;
        return lines;
    }
    static void Record(QtMsgType type, const QMessageLogContext& context, const QString& message)
    {
        {
            QMutexLocker lock(&Mutex());
            Lines().append(message);
        }
        s_next(type, context, message);
    }
    static inline QtMessageHandler s_next = nullptr;
    QStringList m_taken;
};
} // namespace test_common
