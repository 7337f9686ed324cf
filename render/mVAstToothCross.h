#pragma once
// The cross on a tooth at its facial-axis point: two polyline arms drawn under the view's
// placement of the tooth, shown while the tooth is shown. Never hit.

#include "math/mVPoint.h"
#include "render/mVAstObject.h"

#include <memory>
#include <vector>

class mVAstPolyline;
class mVTooth;

class MV_RENDER_EXPORT mVAstToothCross : public mVAstObject
{
public:
    // tooth is borrowed and must outlive the shape; the arms are owned.
    explicit mVAstToothCross(mVTooth* tooth);
    ~mVAstToothCross() override;

    // Each list goes to its arm's SetInfo (points, all plain).
    void SetInfo(const std::vector<mVPoint>& first, const std::vector<mVPoint>& second);
    using mVAstObject::SetColor;
    // The arms' colours.
    void SetColor(const mVColor& first, const mVColor& second);
    // The cross's transparent bit and both arms'.
    void SetAlpha(bool on) override;
    // Lent.
    mVAstPolyline* GetFirstArm() const { return m_first.get(); }
    mVAstPolyline* GetSecondArm() const { return m_second.get(); }

    // Nothing when the tooth is invisible or hidden in the view; the cross's own visible
    // bit is not consulted.
    void Draw(mVView* view) override;

private:
    mVTooth* m_tooth;
    std::unique_ptr<mVAstPolyline> m_first;
    std::unique_ptr<mVAstPolyline> m_second;
};
