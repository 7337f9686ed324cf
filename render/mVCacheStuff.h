#pragma once
// The measurement overlays of a case, built on request and kept by the renderer: notes
// (adjacent gaps, occlusal contacts, interproximal reductions) and contact colouring, which
// also sit in the renderer's shape set while they live, and labels, facial-axis crosses,
// the grid and the CBCT image, which Draw paints at the end of each view's scene pass.
// Every Show call needs the renderer's GL context current (texts are uploaded on creation).

#include "render/mVRenderExport.h"

#include <memory>
#include <vector>

class mVAstColorFace;
class mVAstGrid;
class mVAstImage;
class mVAstNote;
class mVAstToothCross;
class mVArchDepthStuff;
class mVArchWidthStuff;
class mVGapInfo;
class mVOpenGLRender;
class mVPlanStage;
class mVToothFDIStuff;
class mVToothTipStuff;
class mVToothTorqueStuff;
class mVToothWidthStuff;
class mVView;

class MV_RENDER_EXPORT mVCacheStuff
{
public:
    // Empty but for the CBCT image (not hitable, front-most).
    mVCacheStuff();
    // Deletes everything held; shapes still in the renderer's set are taken out first. The
    // GL context must be current.
    virtual ~mVCacheStuff();
    mVCacheStuff(const mVCacheStuff&) = delete;
    mVCacheStuff& operator=(const mVCacheStuff&) = delete;

    // Back pointer; not owned.
    void SetRender(mVOpenGLRender* render);
    mVOpenGLRender* GetRender() const { return m_render; }

    // --- step-dependent overlays: each call first removes its kind, then builds anew ---
    // Notes between neighbouring teeth of one jaw; records of other pairs are skipped.
    void ShowAdjacentGap(const std::vector<mVGapInfo*>& gaps, bool show);
    // A note and two colour faces per record between an upper and a lower tooth; while any
    // is shown every tooth is drawn translucent.
    void ShowOcclusalContact(const std::vector<mVGapInfo*>& gaps, bool show);
    // Notes of the stage's reductions at the shown step; a null stage only removes.
    void ShowIPR(mVPlanStage* stage, int step, bool show);
    // Labels measured at that stage and step; a null stage only removes.
    void ShowToothTip(mVPlanStage* stage, int step, bool show);
    void ShowToothTorque(mVPlanStage* stage, int step, bool show);

    // --- the other overlays: true adds a set (a second call a second set), false deletes
    // every set of the kind ---
    void ShowToothFDI(bool show);
    void ShowToothWidth(bool show);
    void ShowArchWidth(bool show);
    void ShowArchDepth(bool show);
    void ShowToothFASystem(bool show);
    // True replaces the grid by a new one, false deletes it.
    void ShowGrid(bool show);

    // Places the notes the view shows where each can be read whole: inside the view, clear
    // of the rectangles its controls cover (mVView::GetCoveredRects) and of one another,
    // with a value at least 12 pixels high (a view that shows the case small draws the note
    // larger than its model size, mVAstNote::SetScreenScale).
    // Nearest their anchors first, a note whose box is in the way moves up or down the screen,
    // away from its anchor, to the nearest free place, or, that way blocked, to the nearest
    // free place in any direction; its leader still runs from the anchor. A note with no free
    // place, without a rasterised value, or whose anchor lies outside the view or is cut away
    // by its clip planes is left out (mVAstNote::IsLeftOut). Run by the scene pass with the
    // view's matrices set, before the view's shapes are drawn.
    void LayOutNotes(mVView* view);
    // The leaders of the notes the view shows, run right after LayOutNotes, hidden by the
    // meshes in front of them.
    void DrawNoteLeaders(mVView* view);
    // The boxes with their values, run last in the view, with its clip planes off: over
    // every mesh and every leader, whole.
    void DrawNotes(mVView* view);
    // True while occlusal-contact markers are shown.
    bool IsExistOcclusalContact() const;
    // The labels, crosses, grid, the view's replaced gums and the CBCT image, in that order.
    void Draw(mVView* view);
    // Lent; never null. Filled by the CBCT drawer.
    mVAstImage* GetCbctImage() const { return m_cbctImage.get(); }

    // Lent, for inspection.
    const std::vector<std::unique_ptr<mVToothFDIStuff>>& GetToothFDIStuff() const
    {
        return m_fdiStuff;
    }
    const std::vector<std::unique_ptr<mVAstToothCross>>& GetToothCross() const { return m_crosses; }
    const std::vector<std::unique_ptr<mVToothWidthStuff>>& GetToothWidthStuff() const
    {
        return m_widthStuff;
    }
    const std::vector<std::unique_ptr<mVToothTorqueStuff>>& GetToothTorqueStuff() const
    {
        return m_torqueStuff;
    }
    const std::vector<std::unique_ptr<mVToothTipStuff>>& GetToothTipStuff() const
    {
        return m_tipStuff;
    }
    const std::vector<std::unique_ptr<mVArchWidthStuff>>& GetArchWidthStuff() const
    {
        return m_archWidthStuff;
    }
    const std::vector<std::unique_ptr<mVArchDepthStuff>>& GetArchDepthStuff() const
    {
        return m_archDepthStuff;
    }
    // Null when hidden.
    mVAstGrid* GetGrid() const { return m_grid.get(); }
    const std::vector<std::unique_ptr<mVAstNote>>& GetAdjacentGapNotes() const
    {
        return m_gapNotes;
    }
    const std::vector<std::unique_ptr<mVAstNote>>& GetOcclusalContactNotes() const
    {
        return m_contactNotes;
    }
    const std::vector<std::unique_ptr<mVAstColorFace>>& GetOcclusalContactFaces() const
    {
        return m_contactFaces;
    }
    const std::vector<std::unique_ptr<mVAstNote>>& GetIPRNotes() const { return m_iprNotes; }

private:
    // Takes each shape out of the renderer's set, then deletes the list.
    template <class Shape> void RemoveShapes(std::vector<std::unique_ptr<Shape>>& shapes);
    // Keeps the shape and adds it to the renderer's set.
    template <class Shape>
    void AddShape(std::vector<std::unique_ptr<Shape>>& shapes, std::unique_ptr<Shape> shape);
    // The notes the view shows (visible, not hidden there): gaps, reductions, contacts.
    std::vector<mVAstNote*> ShownNotes(const mVView& view) const;
    void DrawReplacedGums(mVView* view) const;
    void DrawCbctImage(mVView* view) const;

    mVOpenGLRender* m_render = nullptr;
    std::vector<std::unique_ptr<mVToothFDIStuff>> m_fdiStuff;
    std::vector<std::unique_ptr<mVAstToothCross>> m_crosses;
    std::vector<std::unique_ptr<mVToothWidthStuff>> m_widthStuff;
    std::vector<std::unique_ptr<mVToothTorqueStuff>> m_torqueStuff;
    std::vector<std::unique_ptr<mVToothTipStuff>> m_tipStuff;
    std::vector<std::unique_ptr<mVArchWidthStuff>> m_archWidthStuff;
    std::vector<std::unique_ptr<mVArchDepthStuff>> m_archDepthStuff;
    std::unique_ptr<mVAstGrid> m_grid;
    std::vector<std::unique_ptr<mVAstNote>> m_gapNotes;
    std::vector<std::unique_ptr<mVAstNote>> m_contactNotes;
    std::vector<std::unique_ptr<mVAstColorFace>> m_contactFaces;
    std::vector<std::unique_ptr<mVAstNote>> m_iprNotes;
    std::unique_ptr<mVAstImage> m_cbctImage;
};
