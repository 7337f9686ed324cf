#pragma once
// Flattens a disc-like mesh onto the unit square: the longest boundary loop is fixed (on its
// least-squares plane or on the unit circle) and every other vertex is placed at the
// mean-value weighted mean of its neighbours by one sparse solve.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVSystemSolver.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class mVMesh;

struct ParamUV
{
    double u = 0.0;
    double v = 0.0;
};

enum BoundaryType : int32_t
{
    BoundaryProjectToPlane = 0,
    BoundaryUnitCircle = 1
};

class MV_CORE_EXPORT mVMeshParameterizeCommand : public mVCommand
{
public:
    // The mesh is borrowed.
    mVMeshParameterizeCommand(mVMesh* mesh, BoundaryType type);
    mVMeshParameterizeCommand(const mVMeshParameterizeCommand&) = default;
    mVMeshParameterizeCommand& operator=(const mVMeshParameterizeCommand&) = default;
    ~mVMeshParameterizeCommand() override = default;

    // False for a mesh without a boundary loop, an unknown boundary type, a loop with no
    // least-squares plane (type 0), a failed solve, or parameters that all share one u or
    // one v (no normalisation possible).
    bool Execute() override;

    // Valid after a successful Execute; the vertex id is not checked.
    const ParamUV& GetParam(int vertex) const { return m_params[static_cast<size_t>(vertex)]; }
    const std::vector<ParamUV>& GetParam() const { return m_params; }
    // A copy of the mesh with vertex i at (u_i, v_i, 0); same vertex, edge and face ids.
    std::unique_ptr<mVMesh> CreateParameterMesh() const;
    // Diagnostic: the weights as text, one line per vertex, each weight followed by two
    // spaces. False when the file cannot be written.
    bool ExportLamdas(const std::string& path) const;

private:
    bool FixBoundaryVertexUV();
    void AllocateMemory();
    void ComputeMeanValueWeights(int vertex, std::vector<double>& out) const;
    void SetWeights();
    bool SolveSystem();
    bool NormalizeUV();

    mVMesh* m_mesh = nullptr;
    BoundaryType m_type = BoundaryProjectToPlane;
    std::vector<std::vector<double>> m_weights;
    std::vector<mVTriplet> m_entries;
    std::vector<ParamUV> m_params;
};
