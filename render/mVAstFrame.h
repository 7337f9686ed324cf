#pragma once
// A coordinate-frame manipulator: six axis arrows and three rotation arcs that turn mouse
// drags into translations and rotations of its frame. Owns its nine handles. Dragging
// needs the render (SetRender) and its active view.

#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "render/mVAstObject.h"

#include <array>
#include <memory>

class mVAstArc;
class mVAstArrow;

class MV_RENDER_EXPORT mVAstFrame : public mVAstObject
{
public:
    // type 0 hides arrows 1, 3 and 5; translatable: whether the arrows can be hit.
    mVAstFrame(FrameType type, bool translatable);
    ~mVAstFrame() override;

    // Tube radius of the handles: 0.3 bold, else 0.02 thin, else 0.1.
    static double GetRadius(bool bold, bool thin);

    // Places the handles (arrows of length size, arcs of radius 0.6 size) and gives them the
    // render and draw hidden.
    void SetInfo(const mVFrame& frame, double size);
    const mVFrame& GetFrame() const { return m_frame; }
    // Makes every handle bold and/or thin; clears neither.
    void SetCustomStyle(bool bold, bool thin);
    // Lent; null when the last hit test missed.
    mVAstObject* GetHitHandle() const { return m_hitHandle; }
    mVAstArrow* GetArrow(int index) const;
    mVAstArc* GetArc(int index) const;
    void EnterDrag() { m_dragHandle = m_hitHandle; }
    void ExitDrag() { m_dragHandle = nullptr; }
    bool IsDragging() const { return m_dragHandle != nullptr; }
    // The 4x4 rigid transform of the step from one cursor point to the next, which also
    // moves or turns the frame: a translation along the dragged arrow, or a rotation about
    // the frame's origin in the dragged arc's plane. The identity without a drag handle, or
    // when a cursor ray runs parallel to the arc's plane (the frame unchanged).
    mVMatrix Drag(const mVScreenPoint& from, const mVScreenPoint& to);

    // Arrows 0 to 4, then arcs 0 to 2.
    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    // Arrows 0 to 5 when translatable, then arcs 0 to 2; the first hit is the hit handle.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    void UpdateHandles();
    int ArrowIndex(const mVAstObject* handle) const;
    int ArcIndex(const mVAstObject* handle) const;

    FrameType m_type;
    bool m_bTranslatable;
    std::array<std::unique_ptr<mVAstArrow>, 6> m_arrows;
    std::array<std::unique_ptr<mVAstArc>, 3> m_arcs;
    mVFrame m_frame;
    double m_size = 0.0;
    mVAstObject* m_hitHandle = nullptr;
    mVAstObject* m_dragHandle = nullptr;
};
