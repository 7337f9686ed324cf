#pragma once
// A free-form attachment shape drawn on one tooth: a tube of a radius swept along a curve
// through picked vertices of the tooth mesh.

#include "core/mVCoreExport.h"
#include "core/model/mVAttachGeo.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class mVTooth;
class mVToothCrown;

class MV_CORE_EXPORT mVAttachGeoFree : public mVAttachGeo
{
public:
    // Radius 0.25, empty path, open, no tooth.
    mVAttachGeoFree();
    mVAttachGeoFree(const std::string& menuName, AttachType type);
    // Copies mesh, menu name, kind, radius, path, closed flag and the tooth pointer; the copy
    // holds no crown (an open edit stays with its shape).
    mVAttachGeoFree(const mVAttachGeoFree& other);
    // Finishes this shape's open edit first.
    mVAttachGeoFree& operator=(const mVAttachGeoFree& other);
    // Finishes an open edit.
    ~mVAttachGeoFree() override;

    bool IsFree() const override { return true; }

    // Base record, int32 n, n path vertex ids, closed flag, radius, int32 FDI of the tooth
    // (-1 without a tooth).
    void Write(std::ostream& out, int32_t version) const override;
    // Reads that record; with a model the tooth is the model's tooth of that FDI number
    // (null when absent). False (stream failed, shape unchanged) when the record is cut
    // short, the count is negative or beyond the stream, or a path id is negative or, when
    // the tooth is known, not a vertex of its mesh.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    double GetRadius() const { return m_radius; }
    void SetRadius(double radius) { m_radius = radius; }
    bool IsClosed() const { return m_bClosed; }
    void SetClosed(bool closed) { m_bClosed = closed; }
    // Borrowed; may be null.
    mVTooth* GetTooth() const { return m_tooth; }
    void SetTooth(mVTooth* tooth) { m_tooth = tooth; }
    // Vertex ids of the tooth mesh in drawing order.
    const std::vector<int32_t>& GetPathVtx() const { return m_path; }

    // --- edit cycle ---
    // Opens an edit: cuts the tooth's crown (gum faces left out), keeps it and registers it
    // for curves on meshes. An open edit is finished first; without a tooth, or when the
    // tooth has no crown, no edit is open afterwards.
    void StartEdit();
    // While an edit is open, replaces the shape's mesh by a tube of the radius along a
    // curve over the crown through the path (closed when the shape is); the mesh stays as
    // it was when no curve or tube can be made, and nothing happens without an open edit.
    void CalculateGeo();
    // Closes the edit and releases the crown; nothing without an open edit.
    void FinishEdit();

private:
    friend struct mVAttachGeoFreePrivateAccess;

    double m_radius = 0.25;
    std::vector<int32_t> m_path;
    bool m_bClosed = false;
    mVTooth* m_tooth = nullptr;
    std::unique_ptr<mVToothCrown> m_crown;
};
