#pragma once
// A stage treated with brackets and an arch wire: the stage with the bracket system's name
// and the brackets on its teeth.

#include "core/mVCoreExport.h"
#include "core/model/mVPlanStage.h"

#include <memory>
#include <string>
#include <vector>

class mVBracket;

class MV_CORE_EXPORT mVBracketStage : public mVPlanStage
{
public:
    // Appliance type 2, empty system name, no brackets.
    mVBracketStage();
    // The base stage's copy, the system name and copies of every bracket.
    mVBracketStage(const mVBracketStage& other);
    mVBracketStage& operator=(const mVBracketStage& other);
    // Destroys the brackets.
    ~mVBracketStage() override;

    const std::string& GetBracketId() const { return m_bracketId; }
    void SetBracketId(const std::string& id) { m_bracketId = id; }
    // Lent pointers.
    std::vector<mVBracket*> GetBrackets() { return m_view; }
    const std::vector<mVBracket*>& GetBrackets() const { return m_view; }
    // Takes the bracket; false (not taken) for null or when a bracket sits on its tooth.
    bool AddBracket(mVBracket* bracket);
    // Destroys every bracket.
    void ClearBracket();

    // The stage record, the system name, int32 count, the bracket records.
    void Write(std::ostream& out, int32_t tag) const override;
    // Reads that record. A bracket naming a tooth the model lacks is dropped. False when a
    // bracket fails (the stream is then failed).
    bool Read(std::istream& in, int32_t tag, mVModel* model) override;

private:
    void Append(std::unique_ptr<mVBracket> bracket);
    void CopyBrackets(const mVBracketStage& other);

    std::string m_bracketId;
    std::vector<std::unique_ptr<mVBracket>> m_brackets;
    std::vector<mVBracket*> m_view;
};
