/*
 * Gathers the teeth of one jaw with their placements and fuses their crowns with a gum mesh into
 * one surface. BuildWeldedGum runs the gum command, collects the open border of its mesh and
 * passes it to WeldCrowns, which merges one crown after another into that same mesh, so the caller
 * reads the result from the command. The teeth and matrices lists run in parallel: CollectTeeth
 * fills them together and WeldCrowns reads both at one index. A failure returns false without
 * undoing what was already appended or merged.
 */
#include "DentalModelParts.h"

#include "core/fabrication/mVExtractCrownCommand.h"
#include "core/fabrication/mVVirtualGumCommand.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"
#include "core/model/mVToothStep.h"
#include "math/mVPoint.h"

#include <map>
#include <memory>

namespace dental_model
{
bool CollectTeeth(const mVPlanStage* stage, bool upper, const StepPick& pick,
                  std::vector<mVTooth*>& teeth, std::vector<mVMatrix>& matrices)
{
    const mVPlan* plan = stage != nullptr ? stage->GetParentPlan() : nullptr;
    if (plan == nullptr)
        return false;
    for (mVTooth* tooth : plan->GetValidTooth())
    {
        if (tooth->IsUpper() != upper)
            continue;
        const mVToothStep* step = pick(tooth);
        if (step == nullptr)
            return false;
        teeth.push_back(tooth);
        matrices.push_back(step->GetTransform());
    }
    return true;
}

void AppendBoundary(const mVMesh& mesh, std::vector<int>& out)
{
    std::vector<std::vector<int32_t>> loops;
    mesh.FindHoles(loops);
    for (const std::vector<int32_t>& loop : loops)
        out.insert(out.end(), loop.begin(), loop.end());
}

bool WeldCrowns(mVMesh& gum, const std::vector<int>& gumBoundary,
                const std::vector<mVTooth*>& teeth, const std::vector<mVMatrix>& matrices)
{
    for (size_t i = 0; i < teeth.size(); ++i)
    {
        mVExtractCrownCommand extract(teeth[i], true);
        if (!extract.Execute())
            return false;
        const std::unique_ptr<mVToothCrown> crown(extract.GetCrownMesh());
        // The crown is a mesh of its own, so placing it leaves the tooth where it is.
        crown->Transform(matrices[i]);
        std::vector<int> crownBoundary;
        AppendBoundary(*crown, crownBoundary);
        std::map<int32_t, int32_t> weld;
        for (const int v : crownBoundary)
        {
            const mVPoint& p = crown->GetVertex(v).GetPos();
            double best = 1e10;
            int g = -1;
            for (const int candidate : gumBoundary)
            {
                const double d = (gum.GetVertex(candidate).GetPos() - p).Magnitude();
                if (d < best)
                {
                    best = d;
                    g = candidate;
                }
            }
            if (g >= 0 && mVTolerance::IsZero(best))
                weld.emplace(v, g);
        }
        // Faces from this index on belong to the crown just merged; AdjustFaceNormal gets just
        // these, so the gum keeps its winding.
        const int32_t firstFace = gum.GetFaceCount();
        gum.MergeMesh(crown.get(), weld);
        // Crowns come wound either way; the model is one surface, so each crown follows the
        // gum it is welded into.
        std::vector<int32_t> added;
        for (int32_t f = firstFace; f < gum.GetFaceCount(); ++f)
            added.push_back(f);
        gum.AdjustFaceNormal(added);
    }
    return true;
}

std::string FileNamePart(const std::string& text)
{
    std::string out = text;
    for (char& c : out)
    {
        // As a signed char, a byte above 0x7f would be negative and pass the test for control
        // characters, which would destroy UTF-8 letters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7f)
            c = '_';
    }
    return out;
}

bool BuildWeldedGum(mVVirtualGumCommand& gumCommand, const std::vector<mVTooth*>& teeth,
                    const std::vector<mVMatrix>& matrices)
{
    if (!gumCommand.Execute())
        return false;
    mVMesh& gum = *gumCommand.GetMesh();
    std::vector<int> gumBoundary;
    // Taken once, before a crown is merged, so crowns weld to the gum's own border and not to each
    // other.
    AppendBoundary(gum, gumBoundary);
    return WeldCrowns(gum, gumBoundary, teeth, matrices);
}
} // namespace dental_model
