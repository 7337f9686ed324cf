#pragma once
// The design model of one jaw of a treatment-plan stage, written as one binary STL file: the
// virtual gum around the teeth at their target positions, open at the bottom, with the crowns
// welded in; no hole closing, attachments or label. The file name carries the local time of
// the run.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"

#include <ctime>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class mVMesh;
class mVPlanStage;

class MV_CORE_EXPORT mVDesignDentalCommand : public mVCommand
{
public:
    // Seconds since the epoch.
    using Clock = std::function<std::time_t()>;

    // The stage is borrowed and only read; it must belong to a plan whose model holds the
    // teeth. The clock is the system clock.
    mVDesignDentalCommand(mVPlanStage* stage, bool upper);
    // Copies the stage, case number, export folder, jaw and clock; the result mesh belongs to
    // the command that built it, so a copy has none.
    mVDesignDentalCommand(const mVDesignDentalCommand& other);
    mVDesignDentalCommand& operator=(const mVDesignDentalCommand& other);
    ~mVDesignDentalCommand() override;

    // First part of the file name.
    void SetCaseNo(const std::string& caseNo) { m_caseNo = caseNo; }
    // The folder of the output file, without a trailing separator.
    void SetExportDir(const std::string& folder) { m_exportDir = folder; }
    // Replaces the clock the file name's time stamp is read from (for repeatable names).
    void SetClock(Clock clock) { m_clock = std::move(clock); }

    // Builds the model and writes "<folder>/<case>-<U|L>-<local time>.stl" (separators and
    // control characters of the case number become "_"); a file of the same name is
    // replaced. True when the file was written. False, with no file, when the stage has no
    // plan, a tooth of the jaw has no target step, the gum cannot be built, a crown cannot be
    // cut or the file cannot be written; the result mesh exists once gum and crowns are
    // assembled.
    bool Execute() override;
    // Lent; null before a successful assembly.
    mVMesh* GetResultMesh() const { return m_result.get(); }

private:
    friend struct mVDesignDentalCommandPrivateAccess;

    void FindMeshBoundary(mVMesh* mesh, std::vector<int>& out) const;
    // The output path with a fresh time stamp.
    std::string GetSTLFileName() const;

    mVPlanStage* m_stage = nullptr;
    std::string m_caseNo;
    std::string m_exportDir;
    std::unique_ptr<mVMesh> m_result;
    bool m_upper = true;
    Clock m_clock;
};
