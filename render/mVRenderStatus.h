#pragma once
// Process-wide display settings shared by every renderer of the process.

#include "kit/mVScreenPoint.h"
#include "render/mVRenderExport.h"

#include <cstdint>
#include <string>

// 0 shaded with black edges, 1 shaded, 2 black edges only, 3 red points only.
enum DisplayMode_e : int32_t
{
    DisplayShadeAndEdge = 0,
    DisplayShade = 1,
    DisplayEdge = 2,
    DisplayPoint = 3,
};

// Stored and returned only.
enum FeedbackType_e : int32_t
{
    FeedbackNone = 0,
};

class MV_RENDER_EXPORT mVRenderStatus
{
public:
    // Created on first use, destroyed at process exit.
    static mVRenderStatus* GetInstance();
    virtual ~mVRenderStatus();
    // Back to the settings of a new process (each test starts from them).
    void Reset();

    DisplayMode_e GetDisplayMode() const { return m_displayMode; }
    void SetDisplayMode(DisplayMode_e mode) { m_displayMode = mode; }
    const mVScreenPoint& GetLastCursorPoint() const { return m_lastCursor; }
    void SetLastCursorPoint(const mVScreenPoint& p) { m_lastCursor = p; }
    FeedbackType_e GetFeedbackType() const { return m_feedbackType; }
    void SetFeedbackType(FeedbackType_e type) { m_feedbackType = type; }
    // Per-vertex normals for teeth.
    bool IsSmoothVertex() const { return m_bSmoothVertex; }
    void SetSmoothVertex(bool on) { m_bSmoothVertex = on; }
    bool IsDrawBkgByTexture() const { return m_bBkgByTexture; }
    void SetDrawBkgByTexture(bool on) { m_bBkgByTexture = on; }
    bool IsTwoSidesLight() const { return m_bTwoSidesLight; }
    void SetTwoSidesLight(bool on) { m_bTwoSidesLight = on; }
    // Font file of the text labels.
    const std::string& GetFontPath() const { return m_fontPath; }
    void SetFontPath(const std::string& path) { m_fontPath = path; }

private:
    mVRenderStatus() = default;
    mVRenderStatus(const mVRenderStatus&) = default;
    mVRenderStatus& operator=(const mVRenderStatus&) = default;

    DisplayMode_e m_displayMode = DisplayShade;
    mVScreenPoint m_lastCursor;
    FeedbackType_e m_feedbackType = FeedbackNone;
    bool m_bSmoothVertex = false;
    bool m_bBkgByTexture = false;
    bool m_bTwoSidesLight = true;
    std::string m_fontPath;
};
