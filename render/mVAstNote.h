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
    // The pixels the box and its text cover in that view, its shift included; needs the
    // view's matrices of the pass.
    mVRect ScreenBox(mVView* view) const;
    // With true the leader is left out of Draw and drawn by DrawLeader, so that whoever
    // draws several notes can put every leader under every box. False unless set.
    void SetLeaderDrawnApart(bool apart) { m_leaderApart = apart; }
    // The leader alone (note type 1, visible), as Draw would draw it.
    void DrawLeader(mVView* view);
    void SetShape(NoteShape shape) { m_shape = shape; }
    // The text's SetInfo (needs the GL context).
    void SetText(const std::string& text);
    // Lent.
    mVAstText* GetText() const { return m_text.get(); }

    void Draw(mVView* view) override;

private:
    void DrawPass(mVView* view);
    // From the anchor to the box placed in that frame.
    void DrawLeaderLine(const mVFrame& frame) const;
    // Where the box's centre goes in the view (the note point moved by the shift), with the
    // view's screen frame there (X right, Y up).
    mVFrame PlacedFrame(mVView* view) const;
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
    bool m_leaderApart = false;
};
