#pragma once
// One tooth of a case: its mesh (faces of style 2 are gum or root, the rest crown), FDI
// number, kind, jaw, own frame, border loop, gum line and reference features.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"
#include "core/model/mVGumLine.h"
#include "core/model/mVToothRef.h"
#include "math/mVFrame.h"

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <vector>

class mVJaw;
class mVModel;

// Derived from the FDI units digit.
enum ToothType : int32_t
{
    ToothOther = 0,
    ToothIncisor = 1,
    ToothCanine = 2,
    ToothPremolar = 3,
    ToothMolar = 4,
};

// Stored with every tooth and carried unchanged; no value has a meaning of its own.
enum ToothKind : int32_t
{
    ToothKindDefault = 1,
};

class MV_CORE_EXPORT mVTooth : public mVMesh
{
public:
    // Empty mesh, FDI 0, kind 1, no parent, all-zero frame, empty border, gum line and
    // reference set (which refers to this tooth).
    mVTooth();
    // Copy the mesh and every field; the copy's reference set refers to the copy.
    mVTooth(const mVTooth& other);
    mVTooth& operator=(const mVTooth& other);
    ~mVTooth() override;

    ObjectType GetObjectType() const override { return TOOTH_TYPE; }
    // Mesh record, int32 FDI, int32 kind, uint8 upper, frame, int32 border count and ids,
    // gum-line record, reference-set record.
    void Write(std::ostream& out, int32_t version) const override;
    // Reads that record; with a model the parent becomes its jaw of the stored side. False
    // (stream failed) when the record is cut short, the border count is negative or beyond
    // the stream, or a border or reference-feature id is not a vertex of the mesh read; the
    // tooth is then to be discarded. On success the tooth is made opaque.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;
    // Moves the mesh, and the frame when it is valid.
    void Transform(const mVMatrix& m) override;

    int32_t GetFDI() const { return m_fdi; }
    void SetFDI(int32_t fdi) { m_fdi = fdi; }
    ToothKind GetToothKind() const { return m_kind; }
    void SetToothKind(ToothKind kind) { m_kind = kind; }
    // 1 or 2 incisor, 3 canine, 4 or 5 premolar, 6 to 8 molar by the units digit; any other
    // number (negative ones included) gives ToothOther.
    ToothType GetToothType() const;

    // The parent jaw's side; without a parent, the side last read or set with a model
    // (upper before either).
    bool IsUpper() const;
    // The jaw the tooth belongs to; borrowed, may be null.
    mVJaw* GetParent() const { return m_parent; }
    void SetParent(mVJaw* jaw) { m_parent = jaw; }
    // With a model the parent becomes the model's jaw of that side (null when it has none);
    // with a null model nothing changes.
    void SetParent(bool upper, const mVModel* model);

    const mVFrame& GetFrame() const { return m_frame; }
    void SetFrame(const mVFrame& frame) { m_frame = frame; }
    // Axis 1 the frame's first axis; 2 the second, negated for FDI 10..19 and 30..39 (so it
    // points buccally); any other value the third. The frame is not changed.
    mVVector Direction(int axis) const;

    const mVGumLine& GetGumLine() const { return m_gumLine; }
    mVGumLine& GetGumLine() { return m_gumLine; }
    void SetGumLine(const mVGumLine& gumLine) { m_gumLine = gumLine; }

    // Vertex ids of the open border loop, in loop order.
    const std::vector<int32_t>& GetToothBorder() const { return m_border; }
    void SetBorders(const std::vector<int32_t>& border) { m_border = border; }
    // The border becomes the mesh's longest boundary loop (the first of equal length);
    // empty for a closed mesh.
    void UpdateToothBorder();
    // When the mesh has exactly one boundary loop, copies it into out and returns true;
    // otherwise false and out unchanged. The tooth's border is not touched.
    bool TryFindToothBorder(std::vector<int32_t>& out) const;

    mVToothRef& GetToothRef() { return m_ref; }
    const mVToothRef& GetToothRef() const { return m_ref; }
    // Assigns *ref to the tooth's own set (which keeps referring to this tooth); null
    // changes nothing.
    void SetToothRef(const mVToothRef* ref);

    // Runs the reference set's Initialize and returns its result.
    bool TryFixToothRef();

    // What the gum reads of the mesh at every plan step: the summed length of the edges
    // between two valid vertices, their number and the mean of all vertices (GetBaryCentre).
    struct MeshSums
    {
        double edgeLength = 0.0;
        int64_t edges = 0;
        mVPoint centre;
    };
    // Summed once for each revision of the mesh; safe to call from several threads (while
    // nothing edits the mesh).
    MeshSums GetMeshSums() const;

    std::vector<mVFace> GetToothFaces() const { return GetFaces(); }
    std::vector<mVVertex> GetToothVertices() const { return GetVertices(); }

private:
    void CopyFields(const mVTooth& other);

    int32_t m_fdi = 0;
    ToothKind m_kind = ToothKindDefault;
    mVJaw* m_parent = nullptr;
    bool m_bUpper = true;
    mVFrame m_frame;
    std::vector<int32_t> m_border;
    mVGumLine m_gumLine;
    mVToothRef m_ref;
    // Not copied: a copy sums its own mesh.
    mutable std::mutex m_sumsLock;
    mutable bool m_sumsKept = false;
    mutable uint64_t m_sumsRevision = 0;
    mutable MeshSums m_sums;
};
