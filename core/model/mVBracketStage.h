#pragma once
// A stage treated with brackets and an arch wire: the stage with the bracket system's name
// and the brackets on its teeth.

#include "core/mVCoreExport.h"
#include "core/model/mVClinicGuide.h"
#include "core/model/mVPlanStage.h"

#include <memory>
#include <string>
#include <vector>

class mVBracket;
class mVSplineCurve;
class mVTooth;

class MV_CORE_EXPORT mVBracketStage : public mVPlanStage
{
public:
    // Appliance type 2, empty system name, no brackets.
    mVBracketStage();
    // The base stage's copy, the system name and copies of every bracket.
    mVBracketStage(const mVBracketStage& other);
    mVBracketStage& operator=(const mVBracketStage& other);
    // Destroys the brackets. Every bracket destroyed by the stage is first taken out of the
    // parent plan's case model, which shows them as shadow entities.
    ~mVBracketStage() override;

    const std::string& GetBracketId() const { return m_bracketId; }
    void SetBracketId(const std::string& id) { m_bracketId = id; }
    // Lent pointers.
    std::vector<mVBracket*> GetBrackets() { return m_view; }
    const std::vector<mVBracket*>& GetBrackets() const { return m_view; }
    // Takes the bracket; false (not taken) for null or when a bracket sits on its tooth.
    bool AddBracket(mVBracket* bracket);
    // Destroys a listed bracket; nothing for another pointer.
    void RemoveBracket(mVBracket* bracket);
    // Destroys every bracket.
    void ClearBracket();
    // The first bracket on the tooth (or a tooth with that number); null when none.
    mVBracket* GetToothBracket(int fdi) const;
    mVBracket* GetToothBracket(const mVTooth* tooth) const;

    // The tooth's neighbours among the parent plan's non-extracted teeth of its jaw in arch
    // order: out[0] before, out[1] after (null at the ends). For a tooth not in that list
    // out[0] is the jaw's last tooth and out[1] null; both null without a parent plan.
    void GetAdjacentTooth(const mVTooth* tooth, mVTooth* out[2]) const;
    // The arch wire of one jaw at the step: five points along each bracket's slot, moved by
    // offset (mm) along the slot frame's third axis, brackets in arch order, fitted through
    // each slot's end points within 0.1 mm. Brackets without a shape, a tooth or a tooth step
    // and those of extracted teeth are passed over. Null without points or without a fit.
    std::unique_ptr<mVSplineCurve> CreateWireCurve(bool upper, int step, double offset) const;
    // Divides the brackets of the listed teeth into bonding-tray segments at their start
    // steps: runs of brackets whose fixtures do not overlap (flag false), then one segment
    // per bracket whose fixture reaches into a neighbouring tooth (flag true). Uses and moves
    // the trees of the process-wide OBB-tree registry; brackets without a shape, fixture,
    // start step or registered fixture tree, and extracted teeth, are passed over. Appends.
    void AutoSegmentIDB(const std::vector<int>& fdis,
                        std::vector<mVClinicGuide::IDBSegment>& out) const;

    // The stage record, the system name, int32 count, the bracket records.
    void Write(std::ostream& out, int32_t tag) const override;
    // Reads that record. A bracket naming a tooth the model lacks is dropped. False when a
    // bracket fails (the stream is then failed).
    bool Read(std::istream& in, int32_t tag, mVModel* model) override;

private:
    void Append(std::unique_ptr<mVBracket> bracket);
    void CopyBrackets(const mVBracketStage& other);
    // Takes the brackets out of the case model's shown entities.
    void Unshow(const std::vector<mVBracket*>& brackets) const;

    std::string m_bracketId;
    std::vector<std::unique_ptr<mVBracket>> m_brackets;
    std::vector<mVBracket*> m_view;
};
