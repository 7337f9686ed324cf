#pragma once
// What the main window's case opening, its second plan and its plan modification share.

#include "app/MainWindow.h"

#include <QString>

class ModelView;
class OpenGLView;
class QTemporaryDir;
class QWidget;
class mVModel;
class mVPlan;
class mVPlanStage;

// Marks the window busy for one opening, save or download and clears the mark however it
// ends; refusal is what the window answers another opening meanwhile.
class MainWindow::BusyScope
{
public:
    BusyScope(MainWindow& window, const QString& refusal);
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    MainWindow& m_window;
};

namespace MainWindowShared
{
void Warn(QWidget* parent, const QString& text, const QString& title = QString());
// Asks whether the changes of a plan modification not yet saved may go; No is the default,
// and Escape answers No. True on Yes.
bool MayDropModification(QWidget* parent);
// The warning of a temporary folder that could not be made for a file: failed, with the disk
// being full (no space or no inode left) or the folder not being writable.
QString FolderFailure(const QString& failed, const QTemporaryDir& folder);
// Loads the kit of every bracket stage of plan and gives its brackets their shapes.
void AttachBrackets(mVPlan& plan, bool multi);
// The active stage of the view's active plan; null when there is none.
mVPlanStage* ActiveStageOf(const ModelView& view);
// Each crown's tree is built from its own mesh alone, so they are built side by side; the
// pool ends its threads before the opening goes on.
void RegisterTeeth(const mVModel& model);
void TurnToFront(OpenGLView& view);
} // namespace MainWindowShared
