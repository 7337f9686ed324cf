#pragma once
// A screen-aligned millimetre grid over a view: lines every scale model units, each fifth
// and the two axes in gold, drawn without depth test. Needs the render (SetRender).

#include "render/mVAstObject.h"

class MV_RENDER_EXPORT mVAstGrid : public mVAstObject
{
public:
    mVAstGrid() = default;

    // Spacing of the lines in model units; values below 1 are ignored.
    void SetScale(int scale);
    int GetScale() const { return m_scale; }

    void Draw(mVView* view) override;

private:
    void DrawPass(mVView* view) const;

    int m_scale = 1;
};
