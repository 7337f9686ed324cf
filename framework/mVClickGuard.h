#pragma once
// A double-click is one action. A control that a click brings up under the pointer (shows it
// there, or moves it there) would otherwise take the rest of that click: the second press of
// a double-click on the control that brought it. A guarded widget keeps the user's last press
// as it appears or moves, and takes no press or double-click that belongs to that press's
// double-click: of the same button, within the platform's double-click interval and distance
// of it (QStyleHints), as the window system stamped them. The user's later press is taken as
// usual, and so is every press the program sends itself.

#include "framework/mVAssemblyExport.h"

class QWidget;

namespace mVClickGuard
{
// Guards widget for as long as it lives. A popup takes every press while it is open, so the
// double-click that opened it does not close it either.
MV_ASSEMBLY_EXPORT void Guard(QWidget* widget);
} // namespace mVClickGuard
