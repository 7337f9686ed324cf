/*
 * Builds the design model of one jaw at the teeth's target positions and saves it as an STL file
 * with a time stamp in its name. Execute collects the teeth, lets the gum command build a gum
 * without a bottom, welds the crowns in and keeps a copy as the result. The model is left open: no
 * hole is patched here.
 */
#include "core/fabrication/mVDesignDentalCommand.h"

#include "DentalModelParts.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"

#include <chrono>

mVDesignDentalCommand::mVDesignDentalCommand(mVPlanStage* stage, bool upper)
    : m_stage(stage), m_upper(upper),
      m_clock([] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); })
{
}

// The result mesh is not copied, so a copy has none until its own Execute.
mVDesignDentalCommand::mVDesignDentalCommand(const mVDesignDentalCommand& other)
    : mVCommand(other), m_stage(other.m_stage), m_caseNo(other.m_caseNo),
      m_exportDir(other.m_exportDir), m_upper(other.m_upper), m_clock(other.m_clock)
{
}

mVDesignDentalCommand& mVDesignDentalCommand::operator=(const mVDesignDentalCommand& other)
{
    if (this != &other)
    {
        m_stage = other.m_stage;
        m_caseNo = other.m_caseNo;
        m_exportDir = other.m_exportDir;
        m_upper = other.m_upper;
        m_clock = other.m_clock;
    }
    return *this;
}

mVDesignDentalCommand::~mVDesignDentalCommand() = default;

bool mVDesignDentalCommand::Execute()
{
    std::vector<mVTooth*> teeth;
    std::vector<mVMatrix> matrices;
    // Reads m_stage without a test because CollectTeeth refuses a null stage before it calls pick.
    const auto pick = [this](const mVTooth* tooth) { return m_stage->GetTargetStep(tooth); };
    if (!dental_model::CollectTeeth(m_stage, m_upper, pick, teeth, matrices))
        return false;

    mVVirtualGumCommand gumCommand(teeth, matrices);
    gumCommand.EnableRefine(true);
    gumCommand.EnableThinBase(true);
    gumCommand.EnableRemoveBottom(true);
    if (!dental_model::BuildWeldedGum(gumCommand, teeth, matrices))
        return false;
    mVMesh& gum = *gumCommand.GetMesh();

    m_result = std::make_unique<mVMesh>();
    // The gum command ends with this function, so the result needs its own geometry. It stays set
    // even if saving fails.
    m_result->CopyGeometry(gum);
    return m_result->SaveAsStlFile(GetSTLFileName());
}

void mVDesignDentalCommand::FindMeshBoundary(mVMesh* mesh, std::vector<int>& out) const
{
    dental_model::AppendBoundary(*mesh, out);
}

std::string mVDesignDentalCommand::GetSTLFileName() const
{
    const std::time_t now = m_clock ? m_clock() : std::time_t(0);
    std::tm local{};
    char stamp[32] = "";
    // A time that cannot be converted leaves the stamp empty instead of failing; case "A/7" for
    // the upper jaw then becomes "A_7-U-.stl".
    if (localtime_r(&now, &local) == nullptr ||
        std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H-%M-%S", &local) == 0)
        stamp[0] = '\0';
    return m_exportDir + "/" + dental_model::FileNamePart(m_caseNo) + "-" + (m_upper ? "U" : "L") +
           "-" + stamp + ".stl";
}
