#pragma once
// Root of everything a case model owns and stores: an id, a bounding box and the record head.

#include "core/mVCoreExport.h"
#include "core/mesh/mVObject.h"
#include "math/mVBox.h"

#include <cstdint>
#include <iosfwd>

class mVLine;
class mVMatrix;
class mVModel;

class MV_CORE_EXPORT mVEntity : public mVObject
{
public:
    // Takes the next id from the class-wide counter.
    mVEntity();
    // Copies keep the id of their source (no new id is drawn).
    mVEntity(const mVEntity& other) = default;
    // Copies state, id and box; the target keeps its shadow flag.
    mVEntity& operator=(const mVEntity& other);
    ~mVEntity() override = default;

    ObjectType GetObjectType() const override { return ENTITY_TYPE; }
    virtual void CalculateBox() {}
    // The 56-byte record head: state, id, box. The version tag is ignored here.
    virtual void Write(std::ostream& out, int32_t version) const;
    // Reads the record head and returns true; the caller checks the stream.
    virtual bool Read(std::istream& in, int32_t version, mVModel* model);

    int32_t GetID() const { return m_nID; }
    void SetID(int32_t id) { m_nID = id; }
    mVBox& GetBox() { return m_box; }
    const mVBox& GetBox() const { return m_box; }
    // Stores both corners as given, without reordering.
    void SetBox(const mVPoint& min, const mVPoint& max) { m_box.Set(min, max); }
    bool IsShadowEntity() const { return m_bShadow; }

    // Returns the counter and increases it (the returned id is reserved); at the largest
    // int32 the counter stays.
    static int32_t GetNextID();
    // Sets the counter, never below 100.
    static void SetNextID(int32_t id);

    // True unless the box is disjoint from the line.
    bool HitTest(const mVLine& line) const;
    // The line in world coordinates, the box in entity coordinates placed by placement;
    // a singular placement tests the line unchanged.
    bool HitTest(const mVLine& line, const mVMatrix& placement) const;

    // The id the next constructed entity takes; 100 at load. Not guarded: entities are
    // constructed on one thread.
    static int32_t m_nNextID;

protected:
    // Attachments and brackets riding on teeth set it in their constructors.
    void SetShadowEntity(bool on) { m_bShadow = on; }

private:
    int32_t m_nID;
    mVBox m_box;
    bool m_bShadow = false;
};
