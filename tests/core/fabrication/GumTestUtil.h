#pragma once
// The sample case's crowns as gum input, and the checks every built gum must pass.

#include "core/mesh/mVMesh.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "tools/samplecase/mVSampleCase.h"

#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace gum_test
{
// A fresh sample case (light meshes) with its plans.
inline std::unique_ptr<mVModel> SampleModel() { return mVSampleCase::Build(mVSampleCaseOptions()); }

inline std::vector<mVTooth*> JawTeeth(const mVModel& model, bool upper)
{
    std::vector<mVTooth*> teeth;
    for (mVTooth* t : model.GetTeeth())
        if (t->IsUpper() == upper)
            teeth.push_back(t);
    return teeth;
}

// Every edge with two faces is walked in opposite directions by them.
inline ::testing::AssertionResult OrientationConsistent(const mVMesh& mesh)
{
    std::map<std::pair<int, int>, int> directed;
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
    {
        const mVFace& face = mesh.GetFace(f);
        for (int k = 0; k < 3; ++k)
            if (++directed[{face.VtxId(k), face.VtxId((k + 1) % 3)}] > 1)
                return ::testing::AssertionFailure()
                       << "edge " << face.VtxId(k) << "-" << face.VtxId((k + 1) % 3)
                       << " runs the same way in two faces (face " << f << ")";
    }
    return ::testing::AssertionSuccess();
}

inline size_t BoundaryLoopCount(const mVMesh& mesh)
{
    std::vector<std::vector<int32_t>> loops;
    mesh.FindHoles(loops);
    return loops.size();
}
} // namespace gum_test
