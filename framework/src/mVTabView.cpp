/*
 * Supplies do-nothing defaults for a tab view's hooks, so a subclass overrides just those it
 * needs; no title is empty, no snapshot null.
 */
#include "framework/mVTabView.h"

#include "kit/mVImage.h"

mVTabView::~mVTabView() = default;

QString mVTabView::GetTitle() const
{
    return QString();
}

void mVTabView::OnTabButtonClicked(int) {}

void mVTabView::EnterFunction(int) {}

void mVTabView::ExitFunction() {}

void mVTabView::ProcessLayerFormEvent(int) {}

void mVTabView::SwitchStepCallback(int, int, int) {}

std::unique_ptr<mVImage> mVTabView::GetViewSnapshot() const
{
    return nullptr;
}
