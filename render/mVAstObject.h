#pragma once
// Base of the annotation shapes drawn over the case model. A shape is handed to a renderer
// with mVOpenGLRender::AddAssistObject, which keeps it (without owning it) ordered by hit
// priority and draws, highlights and hit-tests it per view.

#include "core/mesh/mVObject.h"
#include "kit/mVColor.h"
#include "kit/mVScreenPoint.h"
#include "render/mVRenderExport.h"

#include <cstdint>
#include <functional>
#include <set>

class mVEntity;
class mVOpenGLRender;
class mVView;

// Rank in the renderer's set: higher values are drawn and hit-tested first.
enum AstObjectHitPriority : int32_t
{
    AstHitPriorityTexture = 0,
    AstHitPriorityLow = 1,
    AstHitPriorityDefault = 2,
};

// 0 dashed (stipple factor 1, pattern 0x00FF), 1 solid.
enum AstLineType : int32_t
{
    AstLineDashed = 0,
    AstLineSolid = 1,
};

// Sphere radius 0.05, 0.5, 1.0, 1.5; other values 0.5.
enum AstPointSize : int32_t
{
    AstPointTiny = 0,
    AstPointSmall = 1,
    AstPointMedium = 2,
    AstPointLarge = 3,
};

// 0 lit sphere, 1 round smooth point of 10 pixels; other values draw nothing.
enum AstPointType : int32_t
{
    AstPointSphere = 0,
    AstPointRound = 1,
};

// 0 point spheres only, 1 line only, 2 line and point spheres.
enum PolylineStyle : int32_t
{
    PolylinePoints = 0,
    PolylineLine = 1,
    PolylineLineAndPoints = 2,
};

// 0 positive axes with quarter arcs, 1 all six arrows with full arcs, other values all six
// arrows with quarter arcs.
enum FrameType : int32_t
{
    FramePositive = 0,
    FrameFull = 1,
    FrameAllArrows = 2,
};

// 1 a textured quad; other values draw nothing.
enum TextType : int32_t
{
    TextNone = 0,
    TextTexture = 1,
};

// Label height in model units 1, 2, 3.
enum TextSize : int32_t
{
    TextSmall = 0,
    TextMedium = 1,
    TextLarge = 2,
};

// The three depth modes of a shape's drawing routine.
enum AstDepthMode : int32_t
{
    AstDepthFrontMost = 0, // depth test off
    AstDepthVisible = 1,   // depth test LEQUAL
    AstDepthHidden = 2,    // depth test GREATER, no depth writes
};

class MV_RENDER_EXPORT mVAstObject : public mVObject
{
public:
    // Visible, colour opaque black, highlight yellow, hitable, priority 2.
    mVAstObject();
    // Shapes are used through pointers only.
    mVAstObject(const mVAstObject&) = delete;
    mVAstObject& operator=(const mVAstObject&) = delete;
    ~mVAstObject() override;

    virtual void Draw(mVView* view);
    virtual void DrawHighlight(mVView* view);
    virtual bool HitTest(mVView* view, const mVScreenPoint& p);
    virtual bool StopHit();
    virtual void SetFrontMost();
    // Called once by the renderer the shape is added to; not owned.
    virtual void SetRender(mVOpenGLRender* render);

    mVOpenGLRender* GetRender() const { return m_render; }
    bool IsFrontMost() const { return m_bFrontMost; }
    const mVColor& GetColor() const { return m_color; }
    void SetColor(const mVColor& color) { m_color = color; }
    const mVColor& GetHighLightColor() const { return m_highlightColor; }
    void SetHighLightColor(const mVColor& color) { m_highlightColor = color; }
    bool IsDrawHidden() const { return m_bDrawHidden; }
    void SetDrawHidden(bool on) { m_bDrawHidden = on; }
    bool IsHitable() const { return m_bHitable; }
    void SetHitable(bool on) { m_bHitable = on; }
    // Must not change while the shape is in a renderer's set (the set is ordered by it).
    AstObjectHitPriority GetHitPriority() const { return m_priority; }
    void SetHitPriority(AstObjectHitPriority priority) { m_priority = priority; }

    // Entities the shape belongs to (borrowed): it is hidden in a view where one of them is
    // invisible or hidden.
    const std::set<mVEntity*>& GetAttachedEntity() const { return m_attached; }
    // Null is ignored.
    void AddAttachedEntity(mVEntity* entity);
    void ClearAttachedEntity() { m_attached.clear(); }
    void SetAttachedEntity(mVEntity* entity);

protected:
    // The depth protocol: nothing when invisible; one front-most pass with the depth test
    // off; otherwise a LEQUAL pass and, when drawing hidden parts, a GREATER pass without
    // depth writes. drawPass draws the shape in the given mode; GL state is restored.
    void DrawWithDepthProtocol(mVView* view,
                               const std::function<void(mVView*, AstDepthMode)>& drawPass);

private:
    mVOpenGLRender* m_render = nullptr;
    bool m_bFrontMost = false;
    mVColor m_color;
    mVColor m_highlightColor{255, 255, 0, 255};
    std::set<mVEntity*> m_attached;
    bool m_bDrawHidden = false;
    bool m_bHitable = true;
    AstObjectHitPriority m_priority = AstHitPriorityDefault;
};

// Order of the renderer's set: higher priority first, then the higher address first.
struct MV_RENDER_EXPORT mVAstObjectOrder
{
    bool operator()(const mVAstObject* a, const mVAstObject* b) const;
};
