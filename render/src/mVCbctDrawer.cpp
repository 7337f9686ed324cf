/*
 * Feeds the ray caster's picture into an image shape held in the renderer's cache, then draws that
 * shape. The worker's render type decides how much is redone: a new render from this view's
 * matrices, a refill from the image already there, or nothing, in which case the shape is drawn
 * with what it last held.
 */
#include "mVCbctDrawer.h"

#include "cbct/CbctWorker.h"
#include "kit/mVImage.h"
#include "math/mVMatrix.h"
#include "render/mVAstImage.h"
#include "render/mVCacheStuff.h"
#include "render/mVOpenGLRender.h"
#include "render/mVView.h"

void mVCbctDrawer::Draw(mVView* view, mVEntity*)
{
    CbctWorker* worker = CbctWorker::GetInstance();
    mVOpenGLRender* render = view->GetRender();
    mVAstImage* shape = render != nullptr ? render->GetCacheStuff().GetCbctImage() : nullptr;
    const CbctRenderType type = worker->GetRenderType();
    if (shape != nullptr && type != CbctRenderNone)
    {
        if (type != CbctRenderReuse)
        {
            mVMatrix modelView, projection;
            view->GetModelViewMatrix(modelView);
            view->GetProjectMatrix(projection);
            worker->SetViewStuff(modelView, projection, view->Origin(), view->Width(),
                                 view->Height());
            worker->Render();
        }
        // Without an image (nothing rendered, or the volume off screen) the shape shows
        // nothing rather than a picture of where the volume was.
        const mVImage* image = worker->GetImage();
        if (!image)
            shape->SetInfo(mVImage());
        else
        {
            const mVScreenPoint& origin = worker->GetImageOrigin();
            shape->SetScreenRect(mVRect(origin.X(), origin.Y(), origin.X() + image->Width(),
                                        origin.Y() + image->Height()));
            // The fade works on a copy: a reuse request starts from the worker's image again, so
            // fading that one in place would add up.
            mVImage faded = *image;
            faded.AdjustOpacity(worker->GetRenderStuff().opacityFactor);
            shape->SetInfo(faded);
        }
    }
    if (shape != nullptr)
        shape->Draw(view);
    // Taking the request back here keeps later draws from rendering again until a new one is set.
    worker->SetRenderType(CbctRenderNone);
}

// The volume is not picked.
void mVCbctDrawer::DrawSelect(mVView*, mVEntity*) {}
