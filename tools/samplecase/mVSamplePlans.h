#pragma once
// The treatment plans of the sample case: an aligner plan of 40 steps from a crowded start to
// the aligned teeth of the scan, with attachments, IPR and a clinical comment, and a bracket
// plan using the sample bracket system.

#include <string>

class mVModel;

class mVSamplePlans
{
public:
    static constexpr int AlignerSteps = 40;
    static constexpr int BracketSteps = 12;

    // Adds both plans to the model's plan manager (the aligner plan active). The attachments
    // use the sample attachment library, which is loaded first when absent.
    static void Add(mVModel& model);
    static constexpr const char* AlignerPlanId = "sample-aligner";
    static constexpr const char* BracketPlanId = "sample-bracket";

    // The plan file of the plan with that id in a case folder.
    static std::string PlanPath(const std::string& caseFolder, const std::string& planId);
};
