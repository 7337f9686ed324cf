#pragma once
// An arc with an arrow of length 1 at each end pointing away along its tangent. Owns its
// three parts.

#include "math/mVCircleArc.h"
#include "render/mVAstObject.h"

#include <memory>

class mVAstArc;
class mVAstArrow;

class MV_RENDER_EXPORT mVAstCurvedArrow : public mVAstObject
{
public:
    mVAstCurvedArrow();
    ~mVAstCurvedArrow() override;

    // The arc, and the arrows from its start back along the tangent and from its end on.
    void SetInfo(const mVCircleArc& arc);
    mVVector Normal() const;
    void EnableBoldStyle();
    void EnableThinStyle();
    void ResetStyle();
    // Copies the colour and the draw-hidden flag to the three parts.
    void SynchronizeStuff();
    // Lent.
    mVAstArc* GetArc() const { return m_arc.get(); }
    mVAstArrow* GetFirstArrow() const { return m_first.get(); }
    mVAstArrow* GetSecondArrow() const { return m_second.get(); }

    void Draw(mVView* view) override;
    void DrawHighlight(mVView* view) override;
    // The arc, the first or the second arrow is hit.
    bool HitTest(mVView* view, const mVScreenPoint& p) override;

private:
    std::unique_ptr<mVAstArc> m_arc;
    std::unique_ptr<mVAstArrow> m_first;
    std::unique_ptr<mVAstArrow> m_second;
};
