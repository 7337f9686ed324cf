#pragma once
// The move and rotate manipulator: three two-headed arrows along the axes of its frame and
// six curved arrows about them, of which it shows the two arrows across the screen and the
// two curved arrows about the axis facing the viewer. Drags, key steps and form steps move
// or turn its frame; each answers the rigid transform of the step (a 4x4 matrix). Dragging
// needs the render (SetRender) and its active view.

#include "math/mVFrame.h"
#include "math/mVMatrix.h"
#include "render/mVAstArrow.h"
#include "render/mVAstCurvedArrow.h"
#include "render/mVAstObject.h"

#include <array>

class MV_RENDER_EXPORT mVAstTransform : public mVAstObject
{
public:
    // fixedViewAxis: always show the handles of the frame's Z axis as the facing one.
    explicit mVAstTransform(bool fixedViewAxis = false);
    ~mVAstTransform() override;

    // size: the half length of the arrows and the radius of the curved arrows.
    void SetInfo(const mVFrame& frame, double size);
    const mVFrame& GetFrame() const { return m_frame; }
    // Lent; arrows 0 to 2 (X, Y, Z), curved arrows 0 to 5 (two per axis).
    mVAstArrow& GetArrow(int index);
    mVAstCurvedArrow& GetCurvedArrow(int index);
    // Lent; null when the last hit test missed.
    mVAstObject* GetHitHandle() const { return m_hitHandle; }
    // The hit handle is an arrow, or arrow 2.
    bool IsTranslate() const;
    bool IsTranslateZ() const;
    void EnterDrag() { m_dragHandle = m_hitHandle; }
    void ExitDrag() { m_dragHandle = nullptr; }
    bool IsDragging() const { return m_dragHandle != nullptr; }

    // The step between two cursor points along the dragged arrow, or about its axis for a
    // curved arrow (about the frame's origin); fine takes a tenth of it. The identity without
    // a drag handle, or when a cursor ray runs parallel to the curved arrow's plane.
    mVMatrix Drag(const mVScreenPoint& from, const mVScreenPoint& to, bool fine);
    // 0.1 along the dragged arrow, or 0.5 degrees about the dragged curved arrow's axis;
    // backward when forward is false. The identity without a drag handle.
    mVMatrix KeyMove(bool forward);
    // Moves by amount along arrow index (0 to 2) or turns by amount degrees about curved
    // arrow index (0 to 5); negated when positive is false. Other indices do nothing.
    void SetMoveHandle(int index, bool translate, bool positive, double amount);
    void SetCustomStyle(bool bold, bool thin);
    void ResetCunstomStyle();

    // Shows the handles for the facing axis, then draws them.
    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    // Arrows 0 to 2, then curved arrows 0 to 5; the first hit is the hit handle.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    void UpdateHandles();
    int ArrowIndex(const mVAstObject* handle) const;
    int CurvedIndex(const mVAstObject* handle) const;
    mVVector KeyTranslate(int arrow, double amount);
    mVMatrix KeyRotate(int curved, double degrees);
    // Turns the frame by the rotation of a curved arrow about axis k (0 X, 1 Y, 2 Z).
    void TurnFrame(int axis, const mVMatrix& rotation);

    std::array<mVAstArrow, 3> m_arrows;
    std::array<mVAstCurvedArrow, 6> m_curved;
    mVFrame m_frame;
    bool m_bFixedViewAxis;
    double m_size = 0.0;
    mVAstObject* m_hitHandle = nullptr;
    mVAstObject* m_dragHandle = nullptr;
};
