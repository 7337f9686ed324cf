/*
 * Owns the views that share the drawing area and lays them out as one, two or five.
 * CreateSingleView makes the view with id 0, from which the Switch methods build the larger
 * layouts and to which they return; the Adjust methods refit existing views to the stored total
 * size. Camera changes go to the given view and, by the bits of m_synType, to the others as well,
 * while transform and hide changes are handed to the draw infos of the views present.
 */
#include "render/mVViewMgr.h"

#include "core/mesh/mVEntity.h"
#include "core/model/mVMeasureData.h"
#include "core/model/mVMidPlane.h"
#include "core/model/mVModel.h"
#include "math/mVBox.h"
#include "math/mVMatrix.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"

mVViewMgr::~mVViewMgr()
{
    Clear();
}

void mVViewMgr::GetTotalViewSize(int& width, int& height) const
{
    width = m_totalWidth;
    height = m_totalHeight;
}

void mVViewMgr::SetTotalViewSize(int width, int height)
{
    // Stores the size without touching the views, which keep their rectangles until the Adjust
    // method for their layout runs.
    m_totalWidth = width;
    m_totalHeight = height;
}

std::unique_ptr<mVView> mVViewMgr::NewView(int id, int x, int y, int width, int height)
{
    auto view = std::make_unique<mVView>(m_render, mVScreenPoint(x, y), width, height);
    view->SetViewId(id);
    return view;
}

void mVViewMgr::CreateSingleView()
{
    // Expects an empty list: GetView(int) returns the first match, so a second view with id 0
    // could not be reached by its id.
    m_views.push_back(NewView(0, 0, 0, m_totalWidth, m_totalHeight));
    m_activeId = 0;
}

void mVViewMgr::SwitchToDoubleView()
{
    mVView* first = GetView(0);
    // Goes on only from a single view with id 0, so changing between the two- and five-view
    // layouts leads through SwitchToSingleView.
    if (m_views.size() >= 2 || first == nullptr)
        return;
    // Integer halves: a width of 801 gives two views of 400 and leaves the last column uncovered.
    const int w = m_totalWidth / 2;
    first->Set(mVScreenPoint(0, 0), w, m_totalHeight);
    auto second = NewView(1, w, 0, w, m_totalHeight);
    // Transforms alone are taken over; hidden objects and clip planes of the first view are not.
    second->GetDrawInfos().CopyTransform(first->GetDrawInfos());
    m_views.push_back(std::move(second));
    m_activeId = 0;
    ZoomFit();
}

void mVViewMgr::SwitchToMultiView()
{
    mVView* first = GetView(0);
    if (m_views.size() >= 2 || first == nullptr)
        return;
    for (int id = 1; id < 5; ++id)
    {
        // Created without a size, which AdjustFiveViews supplies once all five are in the list.
        auto view = NewView(id, 0, 0, 0, 0);
        view->GetDrawInfos().CopyTransform(first->GetDrawInfos());
        m_views.push_back(std::move(view));
    }
    AdjustFiveViews();
    m_activeId = 0;
    ZoomFit();
}

void mVViewMgr::AdjustFiveViews()
{
    if (m_views.size() != 5)
        return;
    // Three views in the top row, two in the bottom one.
    const int topW = m_totalWidth / 3;
    const int bottomW = m_totalWidth / 2;
    const int h = m_totalHeight / 2;
    // Rows are x, y and width, with y from the bottom, so the top row sits at h. An area of 1200 x
    // 800 gives top views 400 wide at x 0, 400 and 800, and bottom ones 600 wide at 0 and 600.
    const int layout[5][3] = {
        {0, h, topW}, {topW, h, topW}, {2 * topW, h, topW}, {0, 0, bottomW}, {bottomW, 0, bottomW}};
    for (int i = 0; i < 5; ++i)
        m_views[i]->Set(mVScreenPoint(layout[i][0], layout[i][1]), layout[i][2], h);
}

void mVViewMgr::SwitchToSingleView()
{
    mVView* kept = GetActiveView();
    if (m_views.size() < 2 || kept == nullptr)
        return;
    for (auto& view : m_views)
    {
        if (view.get() == kept)
        {
            // The kept view is moved out before clear() destroys the rest. The list has changed
            // under the loop by then, so the break must follow.
            std::unique_ptr<mVView> keep = std::move(view);
            m_views.clear();
            m_views.push_back(std::move(keep));
            break;
        }
    }
    // Whichever view was active becomes view 0, the id that later switches and AdjustSingleView
    // look for.
    kept->SetViewId(0);
    kept->Set(mVScreenPoint(0, 0), m_totalWidth, m_totalHeight);
    kept->GetDrawInfos().ClearReplaceGum();
    kept->SetRelatedStage(nullptr);
    m_activeId = 0;
    ZoomFit();
}

void mVViewMgr::AdjustSingleView()
{
    if (mVView* first = GetView(0))
        first->Set(mVScreenPoint(0, 0), m_totalWidth, m_totalHeight);
}

void mVViewMgr::AdjustMultiView()
{
    if (m_views.size() != 2)
        return;
    const int w = m_totalWidth / 2;
    m_views[0]->Set(mVScreenPoint(0, 0), w, m_totalHeight);
    m_views[1]->Set(mVScreenPoint(w, 0), w, m_totalHeight);
}

void mVViewMgr::Clear()
{
    m_views.clear();
    // NewView is given ids from 0 up, so -1 makes GetActiveView return null.
    m_activeId = -1;
}

mVView* mVViewMgr::GetActiveView() const
{
    return GetView(m_activeId);
}

void mVViewMgr::SetActiveView(const mVView* view)
{
    if (view != nullptr)
        m_activeId = view->GetId();
}

mVView* mVViewMgr::GetView(const mVScreenPoint& p) const
{
    // View rectangles count y from the bottom: in an area 600 high, a point at y 100 is looked up
    // at 500. On a shared edge the earlier view wins.
    const mVScreenPoint window(p.X(), m_totalHeight - p.Y());
    for (const auto& view : m_views)
    {
        if (view->IsContain(window))
            return view.get();
    }
    return nullptr;
}

mVView* mVViewMgr::GetView(int id) const
{
    for (const auto& view : m_views)
    {
        if (view->GetId() == id)
            return view.get();
    }
    return nullptr;
}

std::vector<mVView*> mVViewMgr::GetAllViews() const
{
    std::vector<mVView*> views;
    views.reserve(m_views.size());
    for (const auto& view : m_views)
        views.push_back(view.get());
    return views;
}

void mVViewMgr::RotateView(mVView* view, const mVMatrix& rotation)
{
    for (const auto& other : m_views)
    {
        // The given view turns whatever the flags say; the bit decides for the others. Multiplying
        // from the left applies the new rotation after the current one.
        if (other.get() == view || (m_synType & SynRotate) != 0)
            other->GetXForm().SetRotation(rotation * other->GetXForm().GetRotation());
    }
}

void mVViewMgr::ScaleView(mVView* view, double factor)
{
    for (const auto& other : m_views)
    {
        if (other.get() == view || (m_synType & SynScale) != 0)
            other->GetXForm().SetScale(factor * other->GetXForm().GetScale());
    }
}

void mVViewMgr::TranslateView(mVView* view, const mVVector& v)
{
    for (const auto& other : m_views)
    {
        // The pan is applied before scale and rotation, so v is in model units, and synchronised
        // views with different rotations shift in different screen directions.
        if (other.get() == view || (m_synType & SynTranslate) != 0)
            other->GetXForm().SetTranslation(other->GetXForm().GetTranslation() + v);
    }
}

void mVViewMgr::ZoomFit()
{
    if (m_render == nullptr || m_render->GetModel() == nullptr)
        return;
    const mVModel& model = *m_render->GetModel();
    // The negated comparison below also turns away a NaN diagonal, which a plain "less or equal"
    // would let through.
    const double diagonal = model.GetBox().Diagonal();
    // An empty or flat-to-a-point case has no scale to fit: keep the camera.
    if (!(diagonal > mVTolerance::Zero))
        return;
    mVPoint centre = model.GetBox().Center();
    // A measured mid plane centres the face's symmetry rather than the scan's box.
    const auto* midPlane =
        dynamic_cast<const mVMidPlane*>(model.GetMeasureData().GetImageMeasure(MidPlaneMeasure));
    // A mid plane whose frame has a zero x axis counts as not measured, and the box centre stays.
    if (midPlane != nullptr && !midPlane->GetFrame().DirX().IsZero())
        centre = midPlane->GetPlane().ProjectPoint(centre);
    const mVVector pan(-centre[0], -centre[1], -centre[2]);
    for (const auto& view : m_views)
    {
        // At zoom 1 a view's shorter side shows 2 units. A diagonal of 90 gives zoom 0.025 and so
        // spans 2.25 units, slightly more than that side. Rotations are kept.
        view->GetXForm().SetScale(2.25 / diagonal);
        view->GetXForm().SetTranslation(pan);
    }
}

void mVViewMgr::UpdateTransform(mVEntity* entity, const mVMatrix& matrix, bool second)
{
    // Reaches the views that exist now; those added by a later switch copy their transforms from
    // view 0.
    for (const auto& view : m_views)
        view->GetDrawInfos().UpdateTransform(entity, matrix, second);
}

bool mVViewMgr::RemoveTransform(mVEntity* entity)
{
    for (const auto& view : m_views)
        view->GetDrawInfos().RemoveTransform(entity);
    return true;
}

bool mVViewMgr::RemoveTransform(mVEntity* entity, bool second)
{
    for (const auto& view : m_views)
        view->GetDrawInfos().RemoveTransform(entity, second);
    return true;
}

void mVViewMgr::RemoveHideEntity(mVEntity* entity)
{
    for (const auto& view : m_views)
        view->GetDrawInfos().RemoveHideEntity(entity);
}

// Call this before the entity is deleted, since the views hold its bare address.
void mVViewMgr::RemoveEntity(mVEntity* entity)
{
    RemoveTransform(entity);
    RemoveHideEntity(entity);
}

void mVViewMgr::ClearTransform()
{
    for (const auto& view : m_views)
        view->GetDrawInfos().ClearTransform();
}

void mVViewMgr::CopyTransform(mVView* from, mVView* to)
{
    if (from != nullptr && to != nullptr)
        to->GetDrawInfos().CopyTransform(from->GetDrawInfos());
}
