#pragma once
// The process's resident memory as Linux reports it, for tests and benchmarks that bound what
// an input may cost.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

namespace test_common
{
// A field of /proc/self/status in KiB (VmHWM: the peak resident size, VmRSS: the current one);
// -1 when missing.
inline qint64 StatusKiB(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

// The peak resident size starts again from the current one.
inline bool ResetPeakRss()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}
} // namespace test_common
