#pragma once
// A coloured box with a text facing the screen at a note point, with an optional leader
// line to an anchor point. Never hit.

#include "kit/mVRect.h"
#include "kit/mVScreenPoint.h"
#include "math/mVPoint.h"
#include "render/mVAstObject.h"

#include <array>
#include <memory>
#include <string>

class mVAstText;
class mVFrame;

class MV_RENDER_EXPORT mVAstNote : public mVAstObject
{
public:
    // 1: a leader line from the anchor to the box's edge; other values none.
    enum NoteType : int32_t
    {
        NotePlain = 0,
        NoteLeader = 1,
    };
    // 0 a box fitted around the text, 1 a diamond of half-diagonals 2.5.
    enum NoteShape : int32_t
    {
        NoteBox = 0,
        NoteDiamond = 1,
    };

    // Colour (255, 215, 137, 255), the box's; owns a text of type 1.
    explicit mVAstNote(NoteType type);
    ~mVAstNote() override;

    void SetAnchorPoint(const mVPoint& p) { m_anchor = p; }
    void SetNotePoint(const mVPoint& p) { m_note = p; }
    const mVPoint& GetNotePoint() const { return m_note; }
    const mVPoint& GetAnchorPoint() const { return m_anchor; }
    // Pixels (y down) the box and text stand off the note point in the view drawn next, so
    // that a layout can keep the notes of a view apart; the leader still runs from the
    // anchor. (0, 0) unless set.
    void SetScreenShift(const mVScreenPoint& shift) { m_shift = shift; }
    const mVScreenPoint& GetScreenShift() const { return m_shift; }
    // How many times its model size the box and its value are drawn in the view drawn next,
    // so that a layout can keep the value readable where the view shows the case small. 1
    // unless set.
    void SetScreenScale(double scale) { m_scale = scale; }
    double GetScreenScale() const { return m_scale; }
    // The pixels the value is high in that view at its model size (its scale aside); needs
    // the view's matrices of the pass. 0 without a value.
    double ValueHeight(mVView* view) const;
    // The pixels the box and its text cover in that view, its shift included; needs the
    // view's matrices of the pass.
    mVRect ScreenBox(mVView* view) const;
    // With true Draw draws nothing: whoever lays several notes out draws each leader with
    // DrawLeader and each box with DrawBox when it chooses, every leader under every box and
    // the boxes after everything else. False unless set.
    void SetDrawnApart(bool apart) { m_drawnApart = apart; }
    // The leader alone (note type 1, visible), hidden where the view drew something in front
    // of it, whatever the note's depth mode.
    void DrawLeader(mVView* view);
    // The box and its value alone, by the depth protocol: a front-most note lies over
    // whatever the view drew before it.
    void DrawBox(mVView* view);
    // True leaves the note out of the views drawn next, leader, box and value: a layout found
    // no place where it can be read. False unless set.
    void SetLeftOut(bool out) { m_leftOut = out; }
    bool IsLeftOut() const { return m_leftOut; }
    // Whether the value can be read: its text was rasterised. A note without it draws
    // nothing, rather than a blank box.
    bool HasValue() const;
    // Also the text's: the value is drawn as its box is.
    void SetFrontMost() override;
    void SetShape(NoteShape shape) { m_shape = shape; }
    // The text's SetInfo (needs the GL context).
    void SetText(const std::string& text);
    // Lent.
    mVAstText* GetText() const { return m_text.get(); }

    void Draw(mVView* view) override;

private:
    // The leader unless drawn apart, the box, the value.
    void DrawPass(mVView* view);
    // The box and the value.
    void DrawBoxAndValue(const mVFrame& frame, mVView* view);
    // Something to draw: visible, not left out, with a value.
    bool IsDrawable() const;
    // From the anchor to the box placed in that frame.
    void DrawLeaderLine(const mVFrame& frame) const;
    // Where the box's centre goes in the view (the note point moved by the shift), with the
    // view's screen frame there (X right, Y up).
    mVFrame PlacedFrame(mVView* view) const;
    // The text's model size times the scale.
    void ScaledTextSize(double& width, double& height) const;
    // The box corners in that frame around its origin.
    std::array<mVPoint, 4> BoxCorners(const mVFrame& frame) const;
    // The end of the leader in that frame: where the anchor, projected onto the box's
    // plane, to the box's centre first crosses a box edge; the centre otherwise.
    mVPoint LeaderEnd(const mVFrame& frame) const;

    mVPoint m_anchor;
    mVPoint m_note;
    std::unique_ptr<mVAstText> m_text;
    NoteType m_type;
    NoteShape m_shape = NoteBox;
    mVScreenPoint m_shift;
    double m_scale = 1.0;
    bool m_drawnApart = false;
    bool m_leftOut = false;
};
