#pragma once
// Fails the running test on Qt's warning about a connection it could not make ("QObject::
// connect: No such signal ...", or "QMetaObject::connectSlotsByName: No matching signal ..."
// for a form's on_<object>_<signal> slot): a misspelt signature string or slot name would
// otherwise only print a line. Installed by the Qt test programs' entries; other handlers
// installed later pass messages on to it.

#include <QString>
#include <QtGlobal>
#include <gtest/gtest.h>

namespace test_common
{
namespace detail
{
inline QtMessageHandler g_printingHandler = nullptr;

inline bool IsConnectWarning(const QString& message)
{
    return message.startsWith(QLatin1String("QObject::connect")) ||
           message.startsWith(QLatin1String("QMetaObject::connectSlotsByName"));
}

inline void FailOnConnectWarning(QtMsgType type, const QMessageLogContext& context,
                                 const QString& message)
{
    g_printingHandler(type, context, message);
    if (type == QtWarningMsg && IsConnectWarning(message))
        ADD_FAILURE() << qPrintable(message);
}
} // namespace detail

inline void InstallConnectWarningGuard()
{
    // Qt hands back its default handler when none was installed, so this is never null.
    detail::g_printingHandler = qInstallMessageHandler(detail::FailOnConnectWarning);
}
} // namespace test_common
