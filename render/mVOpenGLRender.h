#pragma once
// The renderer of one GL drawing area: draws a borrowed case model view by view through the
// drawer of each entity kind, then the annotation shapes handed to it, with a background
// and view borders; owns its views, its render properties and the vertex buffers of the
// model's meshes; picks shapes, entities and vertices. Every operation but construction
// needs the drawing area's GL context current (destruction included).
//
// Screen points are widget points in logical pixels, origin top-left.

#include "kit/mVImage.h"
#include "kit/mVRect.h"
#include "kit/mVScreenPoint.h"
#include "math/mVPoint.h"
#include "render/mVAstObject.h"
#include "render/mVCacheStuff.h"
#include "render/mVRenderExport.h"
#include "render/mVRenderProp.h"
#include "render/mVVBOHandleMgr.h"
#include "render/mVViewMgr.h"

#include <memory>
#include <set>
#include <vector>

class mVEntity;
class mVMesh;
class mVModel;
class mVVertex;
class mVView;

class MV_RENDER_EXPORT mVOpenGLRender
{
public:
    using AstObjectSet = std::set<mVAstObject*, mVAstObjectOrder>;

    // model is borrowed and must outlive the renderer.
    explicit mVOpenGLRender(mVModel* model);
    // Deletes the measurement overlays first (their shapes leave the set), then releases the
    // views, the vertex buffers (its own and the process-wide manager's) and the background
    // texture (the other shapes stay alive); the GL context must be current.
    virtual ~mVOpenGLRender();
    mVOpenGLRender(const mVOpenGLRender&) = delete;
    mVOpenGLRender& operator=(const mVOpenGLRender&) = delete;

    // Sets up GLEW, light, depth, stencil and fixed state and the background texture, once
    // per context. False when no usable GL context is current.
    bool Initialize();
    // Deletes the GL objects it made in the current context: the vertex buffers (its own and
    // the process-wide manager's) and the background texture. Views, shapes and properties
    // stay; in a new context Initialize and the next paint make the objects again.
    void ReleaseGL();
    // Logical pixels of the whole drawing area.
    void ResizeViewport(int width, int height);
    // Background, every view's entities and shapes, view borders. Returns true.
    bool RenderScene();
    void Flush();
    void SetupLight();
    void SetupCamera();
    void Prepare();
    // Draws the shape in every view, outside the scene pass.
    void DrawObject(mVAstObject* shape) const;

    // The widget rectangle read from the frame buffer, scaled by the device pixel ratio (the
    // image is in device pixels); the caller owns the image. Null for an empty rectangle.
    std::unique_ptr<mVImage> CreateSnapshot(const mVRect& rect) const;
    // Width right - left, height bottom - top - 60, lower edge at window row `row` (logical
    // pixels); null when either size is not positive.
    std::unique_ptr<mVImage> CreateSnapshotOnModelView(const mVRect& rect, int row) const;

    // The active view's unprojection under its current camera (valid between paints);
    // depth is the window depth. Needs an active view ((0, 0, 0) without one).
    mVPoint MapScreenPointTemp(const mVScreenPoint& p, double depth);
    // Arcball point over the whole drawing area (not normalised).
    mVPoint MapScreenPointToSphere(const mVScreenPoint& p) const;

    // Calls the shape's SetRender and keeps it (once); not owned.
    void AddAssistObject(mVAstObject* shape);
    // Drops the shape from the set (and as hit object); deletes it when asked, also when it
    // was not in the set.
    void RemoveAssistObject(mVAstObject* shape, bool deleteIt);
    // A shape in the set without attached entity gets mesh attached.
    void CheckAssistObjectAttach(mVAstObject* shape, mVMesh* mesh);
    const AstObjectSet& GetAssistObjects() const { return m_astObjects; }

    // --- picking (reads the last paint: saved matrices and depth buffer) ---
    // The entity (or, with select type 128, the mesh vertex) under the point; null.
    mVObject* SelectModelObject(const mVScreenPoint& p);
    // The visible, hitable, not hidden shape under the point, which becomes the hit object;
    // null (hit object cleared) when none; null (hit object kept) outside every view.
    mVObject* SelectAstObject(const mVScreenPoint& p);
    // Appends the entities whose box the cursor ray meets under a placement they are drawn
    // with.
    void PickCandidates(mVView* view, const mVScreenPoint& p,
                        std::vector<mVEntity*>& candidates) const;
    // Projection of the 8 x 8 pixels around p and the name stack.
    void PrepareSelect(mVView* view, const mVScreenPoint& p);
    void RenderSelect(mVView* view, const std::vector<mVEntity*>& candidates);
    // The entity of the nearest hit record of a 512-word selection buffer, its id looked up
    // among the scene's entities (the model's, then the progress monitor's); records naming
    // no entity, and records reaching past the buffer, are skipped. Null when none.
    mVObject* ProcessHits(int hitCount, const unsigned int buffer[]) const;
    // The candidate vertex nearest the surface point under p, when its squared distance is
    // below 0.2; null otherwise.
    mVVertex* SelectVertex(mVView* view, const std::vector<mVEntity*>& candidates,
                           const mVScreenPoint& p) const;

    // Words of the selection buffer.
    static constexpr int SelectBufferSize = 512;

    // --- accessors ---
    mVModel* GetModel() const { return m_model; }
    mVViewMgr& GetViewMgr() { return m_viewMgr; }
    const mVViewMgr& GetViewMgr() const { return m_viewMgr; }
    mVRenderProp& GetRenderProp() { return m_renderProp; }
    const mVRenderProp& GetRenderProp() const { return m_renderProp; }
    void SetRenderProp(const mVRenderProp& prop) { m_renderProp = prop; }
    mVVBOHandleMgr& GetVBOHandleMgr() { return m_vboMgr; }
    // The measurement overlays, drawn at the end of each view of the scene pass.
    mVCacheStuff& GetCacheStuff() { return *m_cacheStuff; }
    const mVCacheStuff& GetCacheStuff() const { return *m_cacheStuff; }
    mVAstObject* GetHitAstObject() const { return m_hitObject; }
    double GetDevicePixelRatio() const { return m_pixelRatio; }
    void SetDevicePixelRatio(double ratio) { m_pixelRatio = ratio; }
    // Takes effect through Initialize.
    void SetBkgImage(const mVImage& image) { m_bkgImage = image; }
    const mVPoint& GetEyePoint() const { return m_eye; }
    int GetViewportWidth() const { return m_width; }
    int GetViewportHeight() const { return m_height; }

private:
    bool DrawModel();
    void DrawGradualBackgroud();
    void DrawTextureBackgroud();
    void DrawViewBorder();
    bool LoadBkTexture();
    // The model's entities in scene order, then its progress monitor's.
    std::vector<mVEntity*> CollectEntities() const;
    // ProcessHits with each record's id looked up among entities (the first with that id).
    mVObject* ResolveHits(int hitCount, const unsigned int buffer[],
                          const std::vector<mVEntity*>& entities) const;
    bool IsSelectable(const mVEntity* entity) const;
    std::unique_ptr<mVImage> ReadPixels(int x, int y, int width, int height) const;

    int m_width = 0;
    int m_height = 0;
    mVPoint m_eye{0.0, 0.0, -10.0};
    mVModel* m_model;
    AstObjectSet m_astObjects;
    mVAstObject* m_hitObject = nullptr;
    mVImage m_bkgImage;
    unsigned int m_bkgTexture = 0;
    double m_pixelRatio = 1.0;
    mVViewMgr m_viewMgr;
    mVRenderProp m_renderProp;
    // Held by pointer so the destructor can delete it first, before the set and the views.
    std::unique_ptr<mVCacheStuff> m_cacheStuff;
    mVVBOHandleMgr m_vboMgr;
};
