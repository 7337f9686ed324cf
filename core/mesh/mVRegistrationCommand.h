#pragma once
// The rigid transform that best maps a source point set onto a target point set: from
// paired points (Kabsch) or, for unpaired sets, by iterative closest points (ICP).

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <vector>

class mVOctree;

// 0 selects Kabsch on paired points, any other value ICP.
using RigisterMethod = int32_t;

// The quality of a converged ICP registration (distances in millimetres).
struct IcpResult
{
    int32_t iterations = 0;
    double rms = 0.0;
    double mean = 0.0;
    double max = 0.0;
};

class MV_CORE_EXPORT mVRegistrationCommand : public mVCommand
{
public:
    mVRegistrationCommand(const std::vector<mVPoint>& source, const std::vector<mVPoint>& target,
                          RigisterMethod method);

    // True when a transform was found. False, transform and quality unchanged, for Kabsch
    // with fewer than three points or lists of different length, and for ICP with an empty
    // list, fewer than three pairs in an iteration or no settling within 50 iterations.
    bool Execute() override;

    // The 4x4 rigid transform (source onto target) of the last success; 0x0 before.
    const mVMatrix& GetTransformMat() const { return m_transform; }
    // Set by a converged ICP run; zero otherwise.
    const IcpResult& GetIcpResult() const { return m_result; }

private:
    // A proper rotation (never a mirror) and translation mapping from onto to.
    bool KabschTransform(const std::vector<mVPoint>& from, const std::vector<mVPoint>& to,
                         mVMatrix& out) const;
    bool IcpRegister(mVMatrix& out);
    // Distances of every transformed source point to its nearest target point.
    void CollectIcpResult(const mVMatrix& m, const mVOctree& tree);
    mVPoint GetBaryCenter(const std::vector<mVPoint>& points) const;

    RigisterMethod m_method;
    std::vector<mVPoint> m_source;
    std::vector<mVPoint> m_target;
    mVMatrix m_transform;
    IcpResult m_result;
};
