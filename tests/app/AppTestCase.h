#pragma once
// The sample case as the program sees it: written once per test program into a scratch folder
// (model, measures, both plan files, appliance libraries), then opened into a view's model the
// way the main window opens a local case, and a case tab hosted by the framework's main window.

#include <QString>
#include <memory>
#include <string>

class ModelTabView;
class mVMainWnd;
class mVModel;
class mVPlan;

namespace app_test
{
// The case folder of the sample case written for this process; the attachment library and
// the bracket system are loaded.
const std::string& SampleCaseFolder();

// Opens the sample's model and both plans into model; the aligner plan is active when
// aligner is true, the bracket plan otherwise (its brackets get their shapes). False when a
// file does not open.
bool OpenSampleCase(mVModel& model, bool aligner = true);

// A main window holding one case tab with the sample case opened in its first view, shown
// and exposed, filled in the main window's opening order.
struct CaseTab
{
    explicit CaseTab(bool aligner = true, bool open = true);
    ~CaseTab();
    CaseTab(const CaseTab&) = delete;
    CaseTab& operator=(const CaseTab&) = delete;

    bool exposed = false;
    std::unique_ptr<mVMainWnd> mainWnd;
    ModelTabView* tab = nullptr; // owned by the main window's tab widget
};

// Runs the event loop until the tab's first view painted at least once.
void WaitForPaint(ModelTabView& tab);
} // namespace app_test
