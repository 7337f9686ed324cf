#pragma once
// The closed border between a tooth crown and the gum: a cyclic list of vertex ids of one
// mesh (the owner), each with a border-point type. Positions (indices) run 0..n-1 and the
// entry after n-1 is 0.

#include "core/mVCoreExport.h"
#include "kit/mV.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <iosfwd>
#include <vector>

class mVMesh;
class mVModel;

class MV_CORE_EXPORT mVGumLine
{
public:
    mVGumLine() = default;
    mVGumLine(const mVGumLine&) = default;
    mVGumLine& operator=(const mVGumLine&) = default;
    virtual ~mVGumLine() = default;

    // The mesh whose vertex ids the line lists; not owned, may be null.
    mVMesh* GetOwnerMesh() const { return m_owner; }
    void SetOwnerMesh(mVMesh* mesh) { m_owner = mesh; }
    int32_t GetCenterVtx() const { return m_centerVtx; }
    void SetCenterVtx(int32_t id) { m_centerVtx = id; }
    // Position of the owner's centre vertex; the origin when there is no owner or the centre
    // id is not a vertex of it.
    const mVPoint& GetCenterPos() const;

    const std::vector<int32_t>& GetBorderVtx() const { return m_ids; }
    std::vector<int32_t> GetBorderVtxs() const { return m_ids; }
    const std::vector<mV::BorderPointType>& GetBorderVtxType() const { return m_types; }
    // Positions must lie within the line (asserted).
    int32_t GetVtxId(int index) const;
    mV::BorderPointType GetVtxType(int index) const;
    void SetBorderVtxType(int index, mV::BorderPointType type);
    void ChangeVtxType(int index, mV::BorderPointType type) { SetBorderVtxType(index, type); }

    // --- editing ---
    void AddPoint(int32_t id, mV::BorderPointType type);
    // Inserts before position index (0..n); plain type for the first form.
    void InsertPoints(int index, const std::vector<int32_t>& ids);
    // ids and types of equal length (asserted).
    void InsertPoints(int index, const std::vector<int32_t>& ids,
                      const std::vector<mV::BorderPointType>& types);
    void RemovePoint(int index);
    // Removes from, from+1, ... up to but not including to, cyclically; equal positions
    // remove nothing.
    void RemovePoints(int from, int to);
    // Replaces the ids; existing types stay, new entries are plain.
    void SetBorderVtx(const std::vector<int32_t>& ids);
    // Replaces the types; the caller keeps both lists of equal length.
    void SetBorderVtxType(const std::vector<mV::BorderPointType>& types);
    void ResetBorderVtxType(mV::BorderPointType type);
    void Reverse();
    // Empties both lists; owner and centre stay.
    void Clear();

    // --- queries ---
    // Position of the first entry with that id (and that type); -1 when none.
    int ToIndex(int32_t id) const;
    int ToIndex(int32_t id, mV::BorderPointType type) const;
    // Appends the ids of the entries of that type, in order.
    void GetBorderVtx(mV::BorderPointType type, std::vector<int32_t>& out) const;
    // Id of the last control point (non-plain entry); -1 when none.
    int32_t GetLastControlPtId() const;
    // Positions of the nearest control points before and after the first entry with that
    // id, searching cyclically; false when the id is absent or either search finds none.
    bool GetAdjacentControlPoint(int32_t id, int& prev, int& next) const;
    // Orders two positions so that walking forwards from first to second covers at most half
    // the line; true when they were swapped.
    bool AssureOrder(int& first, int& second) const;
    // Appends the positions of the entries of type 2, in order.
    void ReOrder(std::vector<int>& out) const;
    bool IsSame(const mVGumLine& other) const;
    // Appends, in loop order, the ids of the first run of neighbouring entries whose ids also
    // occur in other; the whole line from position 0 when every id is shared.
    void GetCommonVtxChain(const mVGumLine& other, std::vector<int32_t>& out) const;

    // Owner entity id (-1 without owner), centre id, int32 n, n ids, n types. The version
    // tag changes nothing.
    void Write(std::ostream& out, int32_t version) const;
    // With a model the owner becomes the model's mesh of the stored id (null when the id
    // names no mesh); without one it stays. False (the stream failed, the line unchanged)
    // when the record is cut short or its count is negative or beyond the stream.
    bool Read(std::istream& in, int32_t version, mVModel* model);

private:
    int Count() const { return static_cast<int>(m_ids.size()); }
    bool IsIndex(int index) const { return index >= 0 && index < Count(); }

    mVMesh* m_owner = nullptr;
    std::vector<int32_t> m_ids;
    std::vector<mV::BorderPointType> m_types;
    int32_t m_centerVtx = -1;
};
