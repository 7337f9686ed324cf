// Frame time of the renderer on a heavy case (two 300k-face jaw scans, 28 teeth of 20k
// faces, two gums) in one, two and five views, beside a bare loop drawing the same vertex
// buffers with the same matrices, depth and stencil tests (the floor), and pick latency for
// select types 16 and 128. Runs headless on an EGL pbuffer. The floor is checked once,
// before it is timed, to cover exactly the pixels of the renderer's frame.
//
// The measurement overlays on the heavy sample case: a step change that re-creates its 40
// notes (26 neighbour gaps, 8 occlusal contacts with their colour faces, 6 reductions) beside
// a bare loop making the same notes and faces, and the pick of a tooth with the overlays
// shown beside the same pick without them.
#include "core/mesh/mVFace.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVGum.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "render/mVAstColorFace.h"
#include "render/mVAstNote.h"
#include "render/mVAstText.h"
#include "render/mVCacheStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVRenderStatus.h"
#include "render/mVVBOHandle.h"
#include "render/mVView.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/glew.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
// Width and height in pixels of the pbuffer, the viewport and the stencil read-back, so one pixel
// in the renderer's frame is one pixel in the floor's.
constexpr int Size = 512;

// Makes one context current on the calling thread and leaves it so for the rest of the run. Each
// benchmark calls it before it builds a scene, because the renderer issues GL calls as soon as it
// is constructed and initialised.
bool MakeContext()
{
    // Set only when the last step succeeds, so after a failure the next benchmark tries again, and
    // after a success the call costs nothing.
    static bool made = false;
    if (made)
        return true;
    // An extension entry point, so it has to be fetched at run time instead of being linked.
    const auto getDisplay = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
        eglGetProcAddress("eglGetPlatformDisplayEXT"));
    EGLDisplay d = getDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint ma = 0, mi = 0;
    if (!eglInitialize(d, &ma, &mi))
        return false;
    // The stencil bits matter as much as the depth bits here: the check of the floor compares
    // stencil values, which need a buffer to land in.
    const EGLint ca[] = {EGL_SURFACE_TYPE,
                         EGL_PBUFFER_BIT,
                         EGL_RED_SIZE,
                         8,
                         EGL_GREEN_SIZE,
                         8,
                         EGL_BLUE_SIZE,
                         8,
                         EGL_DEPTH_SIZE,
                         24,
                         EGL_STENCIL_SIZE,
                         8,
                         EGL_RENDERABLE_TYPE,
                         EGL_OPENGL_BIT,
                         EGL_NONE};
    EGLConfig c = nullptr;
    EGLint n = 0;
    eglChooseConfig(d, ca, &c, 1, &n);
    const EGLint pa[] = {EGL_WIDTH, Size, EGL_HEIGHT, Size, EGL_NONE};
    EGLSurface s = eglCreatePbufferSurface(d, c, pa);
    // eglCreateContext makes a context for the API bound at that moment, and EGL starts out with
    // OpenGL ES, so this has to come first.
    eglBindAPI(EGL_OPENGL_API);
    // The compatibility profile keeps the matrix stack and client-state arrays that the bare loop
    // draws with; a core profile lacks them.
    const EGLint xa[] = {EGL_CONTEXT_OPENGL_PROFILE_MASK,
                         EGL_CONTEXT_OPENGL_COMPATIBILITY_PROFILE_BIT, EGL_NONE};
    EGLContext x = eglCreateContext(d, c, EGL_NO_CONTEXT, xa);
    made = eglMakeCurrent(d, s, s, x);
    return made;
}

// A sphere-like grid of about `faces` triangles centred at c.
template <typename T> std::unique_ptr<T> Blob(const mVPoint& c, double r, int faces)
{
    // The grid has n by n cells with two triangles each, so the face count is rounded down to 2n².
    // For 20000 faces n is 100, exactly 20000 triangles; for 300000 n is 387, giving 299538.
    auto mesh = std::make_unique<T>();
    const int n = static_cast<int>(std::sqrt(faces / 2.0));
    // Both loops run to n inclusive, which makes (n + 1)² vertices. The columns j = 0 and j = n
    // lie on the same seam but are separate vertices, so the faces need no wrap-around in their
    // indices.
    for (int i = 0; i <= n; ++i)
        for (int j = 0; j <= n; ++j)
        {
            const double u = mVPi * i / n, v = 2.0 * mVPi * j / n;
            mesh->AddVertex(c + mVVector(r * std::sin(u) * std::cos(v),
                                         r * std::sin(u) * std::sin(v), r * std::cos(u)));
        }
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
        {
            // Corners of one cell: b is the next vertex along the row, d and e are the ones below
            // a and b in the next row. With n = 100, cell (1, 2) gives a = 103, b = 104, d = 204,
            // e = 205. This relies on the row-by-row order in which the vertices were added.
            const int a = i * (n + 1) + j, b = a + 1, d = a + n + 1, e = d + 1;
            // Both triangles run counter-clockwise seen from outside, so their normals point away
            // from the centre.
            mesh->AddFace(a, d, b, FACE_STYLE_NORMAL);
            mesh->AddFace(b, d, e, FACE_STYLE_NORMAL);
        }
    mesh->CalculateFaceNormal();
    mesh->CalculateBox();
    return mesh;
}

// The renderer holds a plain pointer to the model. Declared after it, the renderer is destroyed
// first, while the model still exists.
struct Scene
{
    std::unique_ptr<mVModel> model = std::make_unique<mVModel>();
    std::unique_ptr<mVOpenGLRender> render;

    explicit Scene(int views)
    {
        for (int side = 0; side < 2; ++side)
        {
            const double z = side == 0 ? 5.0 : -5.0;
            model->AddEntity(Blob<mVJaw>(mVPoint(0, 0, z), 30.0, 300000).release());
            model->AddEntity(Blob<mVGum>(mVPoint(0, 0, z * 0.8), 25.0, 50000).release());
            for (int t = 0; t < 14; ++t)
            {
                // Spreads 14 teeth evenly over a half circle of radius 20: t = 0 stands at angle 0
                // and t = 13 at pi, hence the division by 13.
                const double a = mVPi * t / 13.0;
                auto tooth =
                    Blob<mVTooth>(mVPoint(20 * std::cos(a), 20 * std::sin(a), z), 3.0, 20000);
                tooth->SetFDI((side == 0 ? 11 : 31) + t);
                model->AddEntity(tooth.release());
            }
        }
        model->CalculateBox();
        render = std::make_unique<mVOpenGLRender>(model.get());
        render->Initialize();
        render->ResizeViewport(Size, Size);
        render->GetViewMgr().SetTotalViewSize(Size, Size);
        render->GetViewMgr().CreateSingleView();
        // Any count other than 2 or 5 keeps the single view made above.
        if (views == 2)
            render->GetViewMgr().SwitchToDoubleView();
        else if (views == 5)
            render->GetViewMgr().SwitchToMultiView();
        render->GetViewMgr().ZoomFit();
        // The first frame is drawn and finished here, so whatever the renderer does only once
        // falls outside the timed loops. The floor also depends on it for the buffers it looks up.
        render->RenderScene();
        glFinish();
    }
};

// Text before the bar in the labels of both the renderer's benchmark and the floor, so that the
// two results carry the same name for the same work.
const char* const kFrameWork = "draw a frame of the heavy case in one view";

// Stops the whole run instead of skipping one benchmark, so no time is reported for work that gave
// a wrong result. Unlike assert, it also works in release builds.
void Check(bool ok, const char* what)
{
    if (!ok)
    {
        std::fprintf(stderr, "bench_render: wrong result: %s\n", what);
        std::abort();
    }
}

// The stencil value of every pixel: each drawn kind of mesh leaves its own, the background 0.
std::vector<GLubyte> ReadStencil()
{
    std::vector<GLubyte> stencil(static_cast<size_t>(Size) * Size);
    // Rows are written without padding, so the buffer of Size × Size bytes fits whatever value
    // Size has.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Size, Size, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, stencil.data());
    return stencil;
}

// The argument is the number of views. glFinish belongs inside the loop: GL calls may return
// before the drawing is done, and the time would then miss part of the frame.
void BM_RenderFrame(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no EGL context");
        return;
    }
    Scene scene(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        scene.render->RenderScene();
        glFinish();
    }
    // Only the one-view case gets the shared label, because the floor draws a single view.
    if (state.range(0) == 1)
        state.SetLabel(std::string(kFrameWork) + "|ours");
}
BENCHMARK(BM_RenderFrame)->Arg(1)->Arg(2)->Arg(5)->Unit(benchmark::kMillisecond);

// The stencil value the renderer's drawer of each kind writes.
GLint StencilOf(const mVEntity* entity)
{
    switch (entity->GetObjectType())
    {
    case JAW_TYPE:
        return 1;
    case TOOTH_TYPE:
        return 2;
    default:
        return 3; // gums
    }
}

// The floor: the same buffers drawn in a bare loop, one view, under the view's own
// projection, model-view and viewport, with the renderer's depth and stencil tests.
struct BareLoop
{
    // Copies the matrices and viewport once, so the scene's view must not change afterwards. The
    // scene is held by reference and has to outlive the loop.
    explicit BareLoop(Scene& scene) : scene(scene)
    {
        scene.model->GetEntities(entities);
        const mVView* view = scene.render->GetViewMgr().GetAllViews().front();
        view->GetProjectMatrix(projection);
        view->GetModelViewMatrix(modelView);
        viewport[0] = view->Origin().X();
        viewport[1] = view->Origin().Y();
        viewport[2] = view->Width();
        viewport[3] = view->Height();
    }

    void Draw() const
    {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixd(projection);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixd(modelView);
        glEnable(GL_DEPTH_TEST);
        glDepthFunc(GL_LEQUAL);
        glEnable(GL_STENCIL_TEST);
        // The reference value is written only where the depth test passes, so each pixel ends up
        // with the kind of the front-most mesh; at equal depth GL_LEQUAL lets the later one win.
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
        glEnableClientState(GL_VERTEX_ARRAY);
        glEnableClientState(GL_NORMAL_ARRAY);
        for (mVEntity* e : entities)
        {
            const mVVBOHandle* h =
                scene.render->GetVBOHandleMgr().GetHandle(static_cast<mVMesh*>(e));
            // An entity without buffers is passed over; if the renderer did show it, the pixel
            // comparison would tell.
            if (h == nullptr)
                continue;
            glStencilFunc(GL_ALWAYS, StencilOf(e), 0xFF);
            // A pointer call records the buffer bound at that moment, so each bind must come
            // directly before its own pointer call. The null pointer then means offset 0 in that
            // buffer.
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, h->GetPosHandle());
            glVertexPointer(3, GL_FLOAT, 0, nullptr);
            glBindBufferARB(GL_ARRAY_BUFFER_ARB, h->GetNormalHandle());
            glNormalPointer(GL_FLOAT, 0, nullptr);
            // The vertices are not indexed: each face has three of its own, so a tooth of 20000
            // faces draws 60000.
            glDrawArrays(GL_TRIANGLES, 0, 3 * h->GetFaceCount());
        }
        // Puts back the state changed above, so that client arrays and tests do not carry over
        // into whatever draws next in this context.
        glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
        glDisableClientState(GL_VERTEX_ARRAY);
        glDisableClientState(GL_NORMAL_ARRAY);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_DEPTH_TEST);
        glFinish();
    }

    Scene& scene;
    std::vector<mVEntity*> entities;
    double projection[16] = {};
    double modelView[16] = {};
    int viewport[4] = {};
};

void BM_MinimalBufferLoop(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no EGL context");
        return;
    }
    Scene scene(1);
    const BareLoop floor(scene);
    {
        // The floor must draw what the renderer draws: the same pixels, of the same kinds.
        scene.render->RenderScene();
        glFinish();
        const std::vector<GLubyte> frame = ReadStencil();
        floor.Draw();
        const std::vector<GLubyte> bare = ReadStencil();
        size_t covered = 0;
        for (GLubyte v : frame)
            covered += v != 0;
        // Two empty frames would also be equal, so the comparison below means something only if
        // enough is drawn: more than 26214 of the 262144 pixels.
        Check(covered > frame.size() / 10, "the renderer's frame covers almost nothing");
        Check(bare == frame, "the floor does not cover the pixels of the renderer's frame");
    }
    for (auto _ : state)
        floor.Draw();
    state.SetLabel(std::string(kFrameWork) + "|bare buffer loop");
}
BENCHMARK(BM_MinimalBufferLoop)->Unit(benchmark::kMillisecond);

void BM_Pick(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no EGL context");
        return;
    }
    Scene scene(1);
    scene.render->GetRenderProp().SetSelectType(static_cast<int32_t>(state.range(0)));
    // Pixel (316, 236), a little off the middle of the frame, and the same for every pick.
    const mVScreenPoint p(Size / 2 + 60, Size / 2 - 20);
    for (auto _ : state)
        benchmark::DoNotOptimize(scene.render->SelectModelObject(p));
}
BENCHMARK(BM_Pick)->Arg(16)->Arg(128)->Unit(benchmark::kMillisecond);

// --- measurement overlays on the heavy sample case ---

const char* const kStepWork = "re-create the 40 notes of a step change on the heavy case";
const char* const kPickWork = "pick a tooth on the heavy case";
// 26 neighbour gaps, 8 contacts and 6 reductions.
constexpr size_t kNotes = 40;
// Two for each of the 8 contacts, one on either tooth.
constexpr size_t kContactFaces = 16;

// Neighbours in arch order, and the upper and lower teeth that meet.
const int kUpperArch[] = {17, 16, 15, 14, 13, 12, 11, 21, 22, 23, 24, 25, 26, 27};
// Each array holds 14 teeth, so 13 neighbouring pairs, 26 for both arches. The pair across the
// midline, such as 41 and 31, counts like the others.
const int kLowerArch[] = {47, 46, 45, 44, 43, 42, 41, 31, 32, 33, 34, 35, 36, 37};
const int kOcclusal[][2] = {{16, 46}, {15, 45}, {14, 44}, {13, 43},
                            {26, 36}, {25, 35}, {24, 34}, {23, 33}};

// The members are ordered for destruction: the renderer goes first, then the records, then the
// facets they point to, and last the model that owns the teeth.
struct OverlayCase
{
    OverlayCase() : model(mVSampleCase::Build(mVSampleCaseOptions::Heavy()))
    {
        mVPlan* plan = model->GetPlanMgr().FindPlan(mVSamplePlans::AlignerPlanId);
        Check(plan != nullptr && plan->GetStage(0) != nullptr,
              "the sample case has no aligner plan");
        stage = plan->GetStage(0);
        // Steps count from 0.
        lastStep = stage->GetStepCount() - 1;
        MakeRecords();
        // The path goes into a shared instance, before the renderer is initialised and draws any
        // text.
        mVRenderStatus::GetInstance()->SetFontPath(MOLVEX_BENCH_FONT);
        render = std::make_unique<mVOpenGLRender>(model.get());
        render->Initialize();
        render->ResizeViewport(Size, Size);
        render->GetViewMgr().SetTotalViewSize(Size, Size);
        render->GetViewMgr().CreateSingleView();
        render->GetViewMgr().ZoomFit();
        render->RenderScene();
        glFinish();
    }

    // Clearance records between neighbours (the value's sign alternating) and contact
    // records between the teeth that meet, each with the first 200 faces of both teeth at
    // depths running from 0 to 1.2.
    void MakeRecords()
    {
        // The arrays decay to pointers here, so their length of 14 has to be written out in the
        // inner loop.
        for (const int* arch : {kUpperArch, kLowerArch})
            for (int i = 0; i + 1 < 14; ++i)
            {
                mVTooth* a = model->GetTooth(arch[i]);
                mVTooth* b = model->GetTooth(arch[i + 1]);
                Check(a != nullptr && b != nullptr, "the sample case lacks a tooth");
                const mVPoint mid = a->GetBaryCentre(true) +
                                    (b->GetBaryCentre(true) - a->GetBaryCentre(true)) / 2.0;
                records.push_back(
                    std::make_unique<mVGapInfo>(a, b, (i % 2 == 0 ? 0.2 : -0.15), mid));
                // Plain pointers beside the owning list. They stay valid while the list grows,
                // since only the unique_ptrs move, not the records.
                adjacent.push_back(records.back().get());
            }
        for (const auto& pair : kOcclusal)
        {
            mVTooth* teeth[2] = {model->GetTooth(pair[0]), model->GetTooth(pair[1])};
            Check(teeth[0] != nullptr && teeth[1] != nullptr, "the sample case lacks a tooth");
            std::vector<NewFacet*> sides[2];
            mVGapInfo::DepthMap depths[2];
            for (int s = 0; s < 2; ++s)
                for (int f = 0; f < 200; ++f)
                {
                    facets.push_back(std::make_unique<NewFacet>());
                    // Points into the tooth's own face storage, so the teeth must keep their faces
                    // unchanged as long as the facets are in use.
                    facets.back()->face = &teeth[s]->GetFace(f);
                    facets.back()->mesh = teeth[s];
                    facets.back()->index = f;
                    sides[s].push_back(facets.back().get());
                    // Face 100 gives 0.6 and face 199 gives 1.194. A vertex shared by several
                    // faces keeps the depth of the last one, as each write replaces the former.
                    for (int k = 0; k < 3; ++k)
                        depths[s][&teeth[s]->GetVertex(teeth[s]->GetFace(f).VtxId(k))] = 0.006 * f;
                }
            const mVPoint mid =
                teeth[0]->GetBaryCentre(true) +
                (teeth[1]->GetBaryCentre(true) - teeth[0]->GetBaryCentre(true)) / 2.0;
            records.push_back(std::make_unique<mVGapInfo>(
                teeth[0], teeth[1], std::vector<FaceFaceIntersection_s>(), sides[0], sides[1],
                depths[0], depths[1], -0.3, mid));
            occlusal.push_back(records.back().get());
        }
    }

    // What the stage display does after every step change.
    void ShowStep(int step)
    {
        mVCacheStuff& overlays = render->GetCacheStuff();
        overlays.ShowAdjacentGap(adjacent, true);
        overlays.ShowOcclusalContact(occlusal, true);
        // Only the reductions depend on the step; the gap and contact records handed over above
        // are the same at every call.
        overlays.ShowIPR(stage, step, true);
    }

    // Also switches off the tooth numbers and widths that only the pick benchmark shows. The case
    // is shared, so anything left on would burden the next benchmark.
    void HideAll()
    {
        mVCacheStuff& overlays = render->GetCacheStuff();
        overlays.ShowAdjacentGap(adjacent, false);
        overlays.ShowOcclusalContact(occlusal, false);
        overlays.ShowIPR(stage, 0, false);
        overlays.ShowToothFDI(false);
        overlays.ShowToothWidth(false);
    }

    size_t NoteCount() const
    {
        const mVCacheStuff& overlays = render->GetCacheStuff();
        return overlays.GetAdjacentGapNotes().size() + overlays.GetOcclusalContactNotes().size() +
               overlays.GetIPRNotes().size();
    }

    std::unique_ptr<mVModel> model;
    mVPlanStage* stage = nullptr;
    int lastStep = 0;
    std::vector<std::unique_ptr<NewFacet>> facets;
    std::vector<std::unique_ptr<mVGapInfo>> records;
    std::vector<mVGapInfo*> adjacent;
    std::vector<mVGapInfo*> occlusal;
    std::unique_ptr<mVOpenGLRender> render;
};

// Built at the first call and kept to the end of the program, so a context must be current before
// anyone calls it.
OverlayCase& TheOverlayCase()
{
    static OverlayCase c;
    return c;
}

void BM_OverlayStepChange(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no EGL context");
        return;
    }
    OverlayCase& c = TheOverlayCase();
    c.HideAll();
    c.ShowStep(0);
    Check(c.NoteCount() == kNotes, "a step change does not make the 40 notes");
    // 40 notes and 16 faces make 56 objects. The exact count also shows that nothing else was left
    // in the set.
    Check(c.render->GetAssistObjects().size() == kNotes + kContactFaces,
          "the notes and contact faces are not all in the renderer's set");
    int step = 0;
    for (auto _ : state)
    {
        // Step 0 is already shown, so the first timed change goes to the last step, the next one
        // back to 0, and so on.
        step = step == 0 ? c.lastStep : 0;
        c.ShowStep(step);
    }
    c.HideAll();
    state.SetLabel(std::string(kStepWork) + "|ours");
}
BENCHMARK(BM_OverlayStepChange)->Unit(benchmark::kMillisecond);

// The floor: the same 40 notes and 16 colour faces, their texts, colours, points and face
// lists worked out once beforehand, made and swapped in the renderer's set.
struct BareNotes
{
    struct Note
    {
        std::string text;
        mVColor color;
        mVPoint anchor;
        mVPoint at;
    };
    struct Face
    {
        mVMesh* mesh;
        std::vector<int> faces;
        std::map<int, mVColor> colors;
    };

    // Reads the finished notes while they are shown and copies their values, then hides them, so
    // the copies do not depend on the overlays and the renderer's set is free for Swap.
    explicit BareNotes(OverlayCase& c) : render(*c.render)
    {
        c.ShowStep(0);
        const mVCacheStuff& overlays = c.render->GetCacheStuff();
        for (const auto* list : {&overlays.GetAdjacentGapNotes(),
                                 &overlays.GetOcclusalContactNotes(), &overlays.GetIPRNotes()})
            for (const auto& note : *list)
                notes.push_back({note->GetText()->GetInfo(), note->GetColor(), mVPoint(),
                                 note->GetNotePoint()});
        for (const mVGapInfo* gap : c.occlusal)
            for (int s = 0; s < 2; ++s)
            {
                Face face{gap->GetMesh(s), {}, {}};
                for (const mVFace* f : gap->GetFaces(s))
                    face.faces.push_back(f->GetFaceId());
                // Gives every vertex the same colour whatever its depth; working out colours is
                // not part of the floor.
                for (const auto& [vertex, depth] : gap->GetVertexDepth(s))
                    face.colors[vertex->GetVtxId()] = mVColor(0, 255, 0, 255);
                faces.push_back(std::move(face));
            }
        c.HideAll();
    }

    void Swap()
    {
        // Takes out what the previous call made. The first call finds the list empty and only
        // adds.
        for (mVAstObject* shape : made)
            render.RemoveAssistObject(shape, true);
        // Must follow the removal, or the next call would remove the same shapes again.
        made.clear();
        for (const Note& n : notes)
        {
            auto* note = new mVAstNote(mVAstNote::NoteLeader);
            note->SetText(n.text);
            note->SetColor(n.color);
            note->SetAnchorPoint(n.anchor);
            note->SetNotePoint(n.at);
            render.AddAssistObject(note);
            made.push_back(note);
        }
        for (const Face& f : faces)
        {
            auto* face = new mVAstColorFace(f.mesh);
            face->SetFaces(f.faces);
            for (const auto& [id, color] : f.colors)
                face->AddVtxColor(id, color);
            render.AddAssistObject(face);
            made.push_back(face);
        }
    }

    // The renderer belongs to the shared case and lives on, so the last set of shapes has to be
    // taken out of it here.
    ~BareNotes()
    {
        for (mVAstObject* shape : made)
            render.RemoveAssistObject(shape, true);
    }

    mVOpenGLRender& render;
    std::vector<Note> notes;
    std::vector<Face> faces;
    std::vector<mVAstObject*> made;
};

void BM_BareNoteLoop(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no EGL context");
        return;
    }
    BareNotes bare(TheOverlayCase());
    Check(bare.notes.size() == kNotes && bare.faces.size() == kContactFaces,
          "the bare loop does not make the notes of a step change");
    for (auto _ : state)
        bare.Swap();
    state.SetLabel(std::string(kStepWork) + "|bare note loop");
}
BENCHMARK(BM_BareNoteLoop)->Unit(benchmark::kMillisecond);

// Tooth 11 under the cursor, picked with select type 16.
mVObject* PickTooth(OverlayCase& c)
{
    mVTooth* tooth = c.model->GetTooth(11);
    double depth = 0.0;
    // The screen point is worked out anew for each pick, so this mapping is part of the time both
    // with and without overlays. The depth it returns is not used.
    const mVScreenPoint p = c.render->GetViewMgr().GetActiveView()->MapModelPointToScreen(
        tooth->GetBaryCentre(true), depth);
    return c.render->SelectModelObject(p);
}

void BM_PickWithOverlays(benchmark::State& state)
{
    if (!MakeContext())
    {
        state.SkipWithError("no EGL context");
        return;
    }
    OverlayCase& c = TheOverlayCase();
    const bool shown = state.range(0) != 0;
    c.HideAll();
    if (shown)
    {
        c.ShowStep(0);
        c.render->GetCacheStuff().ShowToothFDI(true);
        c.render->GetCacheStuff().ShowToothWidth(true);
    }
    c.render->GetRenderProp().SetSelectType(TOOTH_TYPE);
    // Draws one frame after the overlays are switched, so the first drawing of the new notes is
    // not counted in the pick.
    c.render->RenderScene();
    glFinish();
    const mVObject* picked = PickTooth(c);
    // Accepts any tooth, not only number 11.
    Check(picked != nullptr && picked->GetObjectType() == TOOTH_TYPE,
          "the pick does not find a tooth");
    for (auto _ : state)
        benchmark::DoNotOptimize(PickTooth(c));
    c.HideAll();
    state.SetLabel(std::string(kPickWork) + (shown ? "|ours" : "|renderer core without overlays"));
}
BENCHMARK(BM_PickWithOverlays)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace
