/*
 * Shows the wait cursor while the object lives; nested objects stack.
 */
#include "framework/mVWaitCursor.h"

#include <QApplication>
#include <QCursor>

mVWaitCursor::mVWaitCursor()
{
    QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
}

mVWaitCursor::~mVWaitCursor()
{
    QApplication::restoreOverrideCursor();
}
