#pragma once
// A case of box-shaped teeth for the plan tests: upper teeth in arch order along x at
// z = 3, lower teeth along x at z = 0, each tooth a cube of edge 1 with a world-axis frame at
// its centre, registered with the OBB-tree registry while the case lives.

#include "common/Transforms.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVTooth.h"
#include "math/mVFrame.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace plan_test
{
// The full arch of one jaw in arch order.
inline std::vector<int> Arch(bool upper)
{
    std::vector<int> out;
    const int right = upper ? 10 : 40, left = upper ? 20 : 30;
    if (upper)
    {
        for (int u = 7; u >= 1; --u)
            out.push_back(right + u);
        for (int u = 1; u <= 7; ++u)
            out.push_back(left + u);
    }
    else
    {
        for (int u = 7; u >= 1; --u)
            out.push_back(left + u);
        for (int u = 1; u <= 7; ++u)
            out.push_back(right + u);
    }
    return out;
}

class PlanCase
{
public:
    // Teeth in the given order; spacing is the distance between neighbouring centres.
    explicit PlanCase(const std::vector<int>& fdis, double spacing = 1.5)
    {
        auto upper = std::make_unique<mVJaw>();
        upper->SetUpper(true);
        auto lower = std::make_unique<mVJaw>();
        lower->SetUpper(false);
        m_upper = upper.get();
        m_lower = lower.get();
        model.AddEntity(upper.release());
        model.AddEntity(lower.release());
        for (const int fdi : fdis)
        {
            const bool isUpper = fdi / 10 == 1 || fdi / 10 == 2;
            const std::vector<int> arch = Arch(isUpper);
            const auto at = std::find(arch.begin(), arch.end(), fdi);
            const double x = spacing * static_cast<double>(at - arch.begin());
            const mVPoint centre(x, 0.0, isUpper ? 3.0 : 0.0);
            const double extents[3] = {1.0, 1.0, 1.0};
            const mVFrame frame(centre, mVVector(1, 0, 0), mVVector(0, 1, 0));
            auto tooth = std::make_unique<mVTooth>();
            tooth->CopyGeometry(*mVMesh::CreateBoxMesh(frame, extents));
            tooth->SetFDI(fdi);
            tooth->SetFrame(frame);
            tooth->SetParent(isUpper ? m_upper : m_lower);
            mVOBBTreeMgr::GetInstance()->AddItem(tooth.get());
            teeth[fdi] = tooth.get();
            model.AddEntity(tooth.release());
        }
    }
    ~PlanCase()
    {
        for (const auto& entry : teeth)
            mVOBBTreeMgr::GetInstance()->RemoveItem(entry.second);
    }
    PlanCase(const PlanCase&) = delete;
    PlanCase& operator=(const PlanCase&) = delete;

    mVTooth* operator[](int fdi) const { return teeth.at(fdi); }

    mVModel model;
    std::map<int, mVTooth*> teeth;

private:
    mVJaw* m_upper = nullptr;
    mVJaw* m_lower = nullptr;
};

inline std::vector<int> FullMouth()
{
    std::vector<int> out = Arch(true);
    const std::vector<int> lower = Arch(false);
    out.insert(out.end(), lower.begin(), lower.end());
    return out;
}
} // namespace plan_test
