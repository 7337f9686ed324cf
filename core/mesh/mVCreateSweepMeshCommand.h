#pragma once
// A closed tube of a given radius around a spline curve: rings of 20 vertices (the 20th on
// the 1st) every 0.05 mm of arc length, joined by strips, an open curve's ends capped.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"
#include "math/mVSplineCurve.h"

class mVMesh;

class MV_CORE_EXPORT mVCreateSweepMeshCommand : public mVCommand
{
public:
    // Radius in millimetres; the curve is copied.
    mVCreateSweepMeshCommand(double radius, const mVSplineCurve& curve);
    mVCreateSweepMeshCommand(const mVCreateSweepMeshCommand&) = delete;
    mVCreateSweepMeshCommand& operator=(const mVCreateSweepMeshCommand&) = delete;
    // Leaves the result mesh alive: it belongs to the caller.
    ~mVCreateSweepMeshCommand() override = default;

    // Builds the tube into a new mesh, handed to the caller through GetMesh; a further run
    // hands over another without deleting the first. False, no result, for a curve shorter
    // than 0.075 mm (fewer than two rings).
    bool Execute() override;
    mVMesh* GetMesh() const { return m_mesh; }
    // Deletes the result mesh, if any.
    void ClearMesh();

private:
    bool CreateSweepCircleMesh();
    // Closes an open end with a fan around the centroid of the ring; reversed at the start.
    void AddCircleCover(mVMesh& mesh, const std::vector<int>& ring, bool start) const;

    double m_radius;
    mVSplineCurve m_curve;
    mVMesh* m_mesh = nullptr;
};
