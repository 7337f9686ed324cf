#pragma once
// Shape of an attachment: a triangle mesh with the name it is offered under and its kind.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class mVFrame;

// Kind of an attachment shape. Library shapes carry the value of their file; the two
// free-form kinds drawn on a tooth are named here.
enum AttachType : int32_t
{
    AttachDefault = 0,
    AttachCutIndication = 1, // free-form "切割指示"
    AttachPressureArea = 3,  // free-form "压力区"
};

class MV_CORE_EXPORT mVAttachGeo : public mVMesh
{
public:
    mVAttachGeo() = default;
    mVAttachGeo(const std::string& menuName, AttachType type);
    // Mesh, menu name and kind.
    mVAttachGeo(const mVAttachGeo& other) = default;
    mVAttachGeo& operator=(const mVAttachGeo& other) = default;
    ~mVAttachGeo() override;

    // Mesh record, int32 kind, menu name.
    void Write(std::ostream& out, int32_t version) const override;
    // Reads that record. False (stream failed, shape unchanged) when the record is cut short
    // or its mesh part is refused.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    // The placement frame of the shape; the world frame here (a reference that stays valid).
    virtual const mVFrame& GetFrame() const;
    // True for shapes drawn freely on a tooth.
    virtual bool IsFree() const { return false; }

    const std::string& GetMenuName() const { return m_menuName; }
    void SetMenuName(const std::string& name) { m_menuName = name; }
    AttachType GetType() const { return m_type; }
    void SetType(AttachType type) { m_type = type; }

    // A guarded attachment file (type 4, version "1.0") holding this shape's own record
    // (through the virtual Read or Write). Paths whose extension is not "mva" are neither
    // read nor written; Load is false for them, for a refused file and for an unreadable
    // record (the shape then keeps its content). Save reports whether the file was written.
    bool Load(const std::string& path);
    bool Save(const std::string& path) const;

protected:
    // The base record alone, for the derived readers and writers.
    void WriteBase(std::ostream& out, int32_t version) const;
    bool ReadBase(std::istream& in, int32_t version);

private:
    std::string m_menuName;
    AttachType m_type = AttachDefault;
};
