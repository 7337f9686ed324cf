#pragma once
// Steps shared by the printable and the design jaw models: the teeth of one jaw with their
// placements, crowns welded into a gum, and file names that stay inside their folder.

#include "math/mVMatrix.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class mVMesh;
class mVPlanStage;
class mVToothStep;
class mVTooth;
class mVVirtualGumCommand;

namespace dental_model
{
// The valid teeth of the stage's plan on one jaw, in plan order, each with a copy of the
// matrix of the step that pick returns. False when there is no stage, the stage has no plan
// or pick gives null for a tooth.
using StepPick = std::function<const mVToothStep*(const mVTooth*)>;
bool CollectTeeth(const mVPlanStage* stage, bool upper, const StepPick& pick,
                  std::vector<mVTooth*>& teeth, std::vector<mVMatrix>& matrices);

// Appends the vertex ids of every boundary loop of the mesh, loop after loop.
void AppendBoundary(const mVMesh& mesh, std::vector<int>& out);

// Cuts the crown of every tooth, places it by its matrix and merges it into gum, sharing each
// crown boundary vertex that lies on a gum boundary vertex (of gumBoundary, nearest first,
// closer than 1e-7); a welded crown is turned to wind like the gum. False when a crown cannot
// be cut (gum then holds the crowns before it).
bool WeldCrowns(mVMesh& gum, const std::vector<int>& gumBoundary,
                const std::vector<mVTooth*>& teeth, const std::vector<mVMatrix>& matrices);

// Builds the gum of gumCommand (set up for the teeth and matrices) and welds the crowns into
// it along its boundary, as WeldCrowns. False when the gum cannot be built or a crown cut.
bool BuildWeldedGum(mVVirtualGumCommand& gumCommand, const std::vector<mVTooth*>& teeth,
                    const std::vector<mVMatrix>& matrices);

// The text with "/", "\", NUL and control characters replaced by "_", so that a number from
// a file or a server cannot lead a file name out of its folder.
std::string FileNamePart(const std::string& text);
} // namespace dental_model
