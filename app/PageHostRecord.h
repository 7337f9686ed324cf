#pragma once

#include "framework/mVImageButton.h"
#include "math/mVFrame.h"

#include <QPointer>
#include <memory>
#include <vector>

class ModelTabView;
class QWidget;
class mVPage;

// What a page changes of its case tab, recorded as it opens and given back whole when it
// closes: the step shown, each tool button's look and whether it can be used, the forms and
// buttons shown (the modification's, the second plan's view and strip, the page the new one
// opened over), what can be picked, the views' layout with each view's camera and jaws, and the
// gaps of a moved tooth. A modification under way goes on after the page exactly as it was.
class PageHostRecord
{
public:
    // clickedId: the tool button whose click opens the page (its look is recorded as before
    // the click), or another number for a photo. keepPageUnder: the open page waits, hidden,
    // under the new one and comes back with the record.
    PageHostRecord(ModelTabView& tab, int clickedId, bool keepPageUnder);
    ~PageHostRecord();
    PageHostRecord(const PageHostRecord&) = delete;
    PageHostRecord& operator=(const PageHostRecord&) = delete;

    // Makes way for the open page: the modification's buttons and forms and the manipulator
    // go, and so does the second plan's view unless the page shows it.
    void MakeWay(bool keepSecondView) const;
    // Gives back what was recorded; the page is closed first.
    void GiveBack();
    // The page waiting under the open one; null when none. Lent.
    const mVPage* GetPageUnder() const { return m_pageUnder.get(); }

private:
    struct ButtonLook
    {
        QPointer<mVImageButton> button;
        mV::ButtonState state;
        bool enabled;
    };
    struct Shown
    {
        QPointer<QWidget> widget;
        bool shown;
    };

    // What each view showed: the jaws, the camera; the layout is their number.
    struct ViewRecord
    {
        mVXForm camera;
        bool upper;
        bool lower;
    };

    void GiveBackStep() const;
    void GiveBackViews() const;

    ModelTabView& m_tab;
    std::vector<ButtonLook> m_buttons;
    std::vector<Shown> m_widgets;
    int m_stripIndex;
    bool m_stripEnabled;
    int m_pickType = 0;
    bool m_manipulatorShown = false;
    std::vector<ViewRecord> m_views;
    int m_activeView = 0;
    // The gaps beside a moved tooth, shown while its final position is changed.
    bool m_gapsShown = false;
    std::unique_ptr<mVPage> m_pageUnder;
};
