#pragma once
// The measurement labels: tooth number, mesio-distal width, tip, torque, arch width and arch
// depth. Each is computed once, on construction (which needs the GL context for its texts),
// and owns its shapes. Every note is a plain note; notes, arrows and lines draw their hidden
// parts so they stay visible through the teeth.

#include "math/mVPoint.h"
#include "render/mVStuffBase.h"

#include <memory>

class mVAstArrow;
class mVAstLine;
class mVAstNote;
class mVAstText;
class mVPlanStage;
class mVTooth;

// The FDI number in black over the crown, facing along the facial axis; moves with the tooth.
class MV_RENDER_EXPORT mVToothFDIStuff : public mVStuffBase
{
public:
    // No text for a tooth without a facial-axis record.
    explicit mVToothFDIStuff(mVTooth* tooth);
    ~mVToothFDIStuff() override;

    mVEntity* GetOwner() const override;
    void DrawCore(mVView* view) override;
    // Lent; may be null.
    mVAstText* GetText() const { return m_text.get(); }

private:
    mVTooth* m_tooth;
    std::unique_ptr<mVAstText> m_text;
};

// The extent of the tooth along its frame's X axis; moves with the tooth.
class MV_RENDER_EXPORT mVToothWidthStuff : public mVStuffBase
{
public:
    // Empty for a tooth without vertices.
    explicit mVToothWidthStuff(mVTooth* tooth);
    ~mVToothWidthStuff() override;

    mVEntity* GetOwner() const override;
    void DrawCore(mVView* view) override;
    // Lent; null when empty.
    mVAstNote* GetNote() const { return m_note.get(); }
    mVAstArrow* GetArrow() const { return m_arrow.get(); }

private:
    mVTooth* m_tooth;
    std::unique_ptr<mVAstNote> m_note;
    std::unique_ptr<mVAstArrow> m_arrow;
};

struct AngleInfo;
class mVColor;

// An angle at a plan step: an arrow (red) along the reference direction, a second arrow
// along the measured axis, and the angle; fixed where computed. Empty without a valid
// measure.
class MV_RENDER_EXPORT mVToothAngleStuff : public mVStuffBase
{
public:
    ~mVToothAngleStuff() override;

    void DrawCore(mVView* view) override;
    // Lent; all null when empty.
    mVAstArrow* GetFirstArrow() const { return m_first.get(); }
    mVAstArrow* GetSecondArrow() const { return m_second.get(); }
    mVAstNote* GetNote() const { return m_note.get(); }

protected:
    mVToothAngleStuff(const AngleInfo& info, const mVColor& secondColor);

private:
    std::unique_ptr<mVAstArrow> m_first;
    std::unique_ptr<mVAstArrow> m_second;
    std::unique_ptr<mVAstNote> m_note;
};

// Tip at a plan step: the second arrow (blue) along the facial axis against the projected
// occlusal normal.
class MV_RENDER_EXPORT mVToothTipStuff : public mVToothAngleStuff
{
public:
    // The stage is borrowed and may be null; without a valid measure the label is empty.
    mVToothTipStuff(mVTooth* tooth, mVPlanStage* stage, int step);
};

// Torque at a plan step, as the tip label with the second arrow green.
class MV_RENDER_EXPORT mVToothTorqueStuff : public mVToothAngleStuff
{
public:
    mVToothTorqueStuff(mVTooth* tooth, mVPlanStage* stage, int step);
};

// The distance between the buccal cusp tips of two teeth across the arch, in the first
// tooth's jaw plane.
class MV_RENDER_EXPORT mVArchWidthStuff : public mVStuffBase
{
public:
    // The point is not used. Empty when a tooth has no jaw or no buccal feature vertex, or
    // when the line between the tips runs parallel to the midline.
    mVArchWidthStuff(mVTooth* first, mVTooth* second, const mVPoint& point);
    ~mVArchWidthStuff() override;

    void DrawCore(mVView* view) override;
    // Lent; null when empty.
    mVAstNote* GetNote() const { return m_note.get(); }
    mVAstArrow* GetArrow() const { return m_arrow.get(); }

private:
    mVTooth* m_first;
    mVTooth* m_second;
    std::unique_ptr<mVAstNote> m_note;
    std::unique_ptr<mVAstArrow> m_arrow;
};

// The depth of a tooth's buccal cusp tip behind the incisor midpoint, along the jaw's
// midline.
class MV_RENDER_EXPORT mVArchDepthStuff : public mVStuffBase
{
public:
    // Empty when the tooth has no jaw or no buccal feature vertex.
    mVArchDepthStuff(mVTooth* tooth, const mVPoint& incisorMid);
    ~mVArchDepthStuff() override;

    void DrawCore(mVView* view) override;
    // Lent; null when empty.
    mVAstNote* GetNote() const { return m_note.get(); }
    mVAstLine* GetLine() const { return m_line.get(); }
    mVAstArrow* GetArrow() const { return m_arrow.get(); }

private:
    mVTooth* m_tooth;
    std::unique_ptr<mVAstNote> m_note;
    std::unique_ptr<mVAstLine> m_line;
    std::unique_ptr<mVAstArrow> m_arrow;
};
