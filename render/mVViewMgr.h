#pragma once
// The views of one renderer: single, two-view and five-view layouts, the active view,
// camera operations (optionally on all views together), fitting the case and per-entity
// placements spread over all views.

#include "kit/mVScreenPoint.h"
#include "render/mVRenderExport.h"

#include <cstdint>
#include <memory>
#include <vector>

class mVEntity;
class mVMatrix;
class mVOpenGLRender;
class mVVector;
class mVView;

// Bits: 1 rotate, 2 pan, 4 zoom every view together; 8 the program turns every view.
enum SynViewType : int32_t
{
    SynRotate = 1,
    SynTranslate = 2,
    SynScale = 4,
    SynOrient = 8,
};

class MV_RENDER_EXPORT mVViewMgr
{
public:
    mVViewMgr() = default;
    // Deletes every view.
    ~mVViewMgr();
    mVViewMgr(const mVViewMgr&) = delete;
    mVViewMgr& operator=(const mVViewMgr&) = delete;

    mVOpenGLRender* GetRender() const { return m_render; }
    void SetRender(mVOpenGLRender* render) { m_render = render; }
    int32_t GetSynViewType() const { return m_synType; }
    void SetSynViewType(int32_t bits) { m_synType = bits; }
    bool IsLockActiveView() const { return m_bLockActive; }
    void SetLockActiveView(bool on) { m_bLockActive = on; }
    // Total size of the drawing area, logical pixels; only stored.
    void GetTotalViewSize(int& width, int& height) const;
    void SetTotalViewSize(int width, int height);

    // --- layouts (sizes by integer division of the total size) ---
    void CreateSingleView();
    // Nothing with two or more views.
    void SwitchToDoubleView();
    void SwitchToMultiView();
    // Keeps the active view only; nothing with fewer than two views or no active view.
    void SwitchToSingleView();
    // Nothing without view 0.
    void AdjustSingleView();
    // Re-lays out exactly two views; any other count changes nothing.
    void AdjustMultiView();
    // Re-lays out exactly five views over the total size as SwitchToMultiView places them;
    // any other count changes nothing.
    void AdjustFiveViews();
    // Deletes every view; no active view.
    void Clear();

    // --- lookups (null when nothing matches) ---
    mVView* GetActiveView() const;
    void SetActiveView(const mVView* view);
    // The first view containing the widget point (x, total height - y).
    mVView* GetView(const mVScreenPoint& p) const;
    mVView* GetView(int id) const;
    // Borrowed, in layout order.
    std::vector<mVView*> GetAllViews() const;
    bool IsMultiView() const { return m_views.size() > 1; }

    // --- camera ---
    void RotateView(mVView* view, const mVMatrix& rotation);
    void ScaleView(mVView* view, double factor);
    void TranslateView(mVView* view, const mVVector& v);
    // Zoom 2.25 / box diagonal and pan -centre (centre projected onto the case's mid-plane
    // when measured) in every view; nothing for an empty or zero-size case.
    void ZoomFit();

    // --- placements and hidden entities in every view ---
    void UpdateTransform(mVEntity* entity, const mVMatrix& matrix, bool second);
    bool RemoveTransform(mVEntity* entity);
    bool RemoveTransform(mVEntity* entity, bool second);
    void RemoveHideEntity(mVEntity* entity);
    // Forgets the entity in every view (placements and hidden set).
    void RemoveEntity(mVEntity* entity);
    void ClearTransform();
    void CopyTransform(mVView* from, mVView* to);

private:
    std::unique_ptr<mVView> NewView(int id, int x, int y, int width, int height);

    mVOpenGLRender* m_render = nullptr;
    int32_t m_synType = SynScale;
    int m_totalWidth = 0;
    int m_totalHeight = 0;
    std::vector<std::unique_ptr<mVView>> m_views;
    int m_activeId = -1;
    bool m_bLockActive = false;
};
