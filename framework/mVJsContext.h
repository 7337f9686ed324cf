#pragma once
// The object the workbench page calls through the web channel (published as "qtContext"):
// each message type with its JSON text becomes a call of a hook of the main window (the
// bridge's Qt parent, an mVMainWnd) or of the REST client. Fire-and-forget: nothing goes
// back to the page, and a message that fails its checks is ignored. The call returns at once:
// the message is handled from the event loop (posted to the bridge, in the order received),
// so the page's next message arrives even while an earlier one's hook still waits.

#include "framework/mVAssemblyExport.h"

#include <QObject>
#include <QString>
#include <QStringList>

class MV_ASSEMBLY_EXPORT mVJsContext : public QObject
{
    Q_OBJECT

public:
    // parent: the main window that receives the hooks.
    explicit mVJsContext(QObject* parent);

    // Reads the values of keys, in order, from the JSON object text. Every key must be
    // present with a string or a number (a whole number within 32 bits after rounding,
    // given as decimal text) except the last optionalTail keys, which may be missing (later
    // keys then too). False for a text that is not a non-empty object or a failing key.
    static bool ParseJsMessageFields(const QString& json, const QStringList& keys,
                                     QStringList& values, int optionalTail = 0);

public slots:
    void onRecvMsg(const QString& type, const QString& json);
};
