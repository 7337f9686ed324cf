#pragma once
// A smooth spline over a mesh through picked vertices: the curve is shaped in the mesh's
// parameter plane (mVParameterizedMeshMgr), its edge crossings carried back to the surface
// and a least-squares spline fitted through them that passes through every picked vertex.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <memory>
#include <vector>

class mVMesh;
class mVSplineCurve;

class MV_CORE_EXPORT mVMeshCurveCommand : public mVCommand
{
public:
    // One located curve point: kind 1 at a picked vertex (element = vertex id), kind 2 where
    // the curve crosses an edge (element = edge id, coefficients of its two vertices).
    struct LocateST
    {
        mVPoint point;
        int32_t elementId = -1;
        int32_t kind = 0;
        int32_t vertexIds[3] = {-1, -1, -1};
        double coefficients[3] = {0.0, 0.0, 0.0};
    };

    // The mesh is borrowed and must be registered with mVParameterizedMeshMgr before Execute.
    mVMeshCurveCommand(mVMesh* mesh, const std::vector<int32_t>& picked, bool closed);
    ~mVMeshCurveCommand() override;
    mVMeshCurveCommand(const mVMeshCurveCommand&) = delete;
    mVMeshCurveCommand& operator=(const mVMeshCurveCommand&) = delete;

    // False for a null mesh, fewer than two picked vertices, a picked id that is not a vertex
    // of the mesh, a mesh without a parameter mesh, or a failed interpolation or fit.
    bool Execute() override;
    // Owned by the command; valid until the next Execute or the command's end. Null before a
    // successful Execute.
    const mVSplineCurve* GetCurve() const { return m_curve.get(); }

private:
    friend struct mVMeshCurveCommandPrivateAccess;

    static bool CheckIsPointInFacet(const mVMesh* mesh, const mVPoint& p, int32_t face);
    static bool CheckIsPointInNBFacet(const mVMesh* mesh, const mVPoint& p, int32_t face,
                                      int32_t& neighbour, int32_t& edge);
    // The face around vertex that holds the curve point at u0 + du (the step halved up to
    // five times); -1 when none does. u receives the parameter found (or last tried).
    static int32_t FindEndFacet(const mVMesh* mesh, const mVSplineCurve* curve, int32_t vertex,
                                double u0, double du, double& u);
    // Appends the crossings met from face over [lo, hi] forwards, stopping on reaching goal;
    // returns the last face and sets lo to the last lower bound.
    static int32_t TraceForward(const mVMesh* mesh, const mVSplineCurve* curve, int32_t face,
                                double& lo, double hi, int32_t goal, std::vector<LocateST>& out);
    static void TraceBackward(const mVMesh* mesh, const mVSplineCurve* curve, int32_t face,
                              double lo, double hi, std::vector<LocateST>& out);
    static void ResamplePointsForFit(const mVMesh* mesh, const std::vector<int32_t>& picked,
                                     const mVSplineCurve* curve, std::vector<LocateST>& out,
                                     bool closed);
    static void EvaluateLinearCoefficient(const mVMesh* mesh, LocateST& point);

    mVMesh* m_mesh = nullptr;
    std::vector<int32_t> m_picked;
    bool m_closed = false;
    std::unique_ptr<mVSplineCurve> m_curve;
};
