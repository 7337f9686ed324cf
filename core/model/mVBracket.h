#pragma once
// A bracket bonded to a tooth for a bracket stage: its shape from the bracket library (bound
// by the stage's system name and the shape key), the tooth and the 4x4 transform that places
// the shape. Owned by its stage; the case model only lists it.

#include "core/mVCoreExport.h"
#include "core/mesh/mVEntity.h"
#include "math/mVFrame.h"
#include "math/mVMatrix.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class mVBracketGeo;
class mVTooth;

class MV_CORE_EXPORT mVBracket : public mVEntity
{
public:
    // No shape, key or tooth, empty transform, flags clear, shadow flag set, new id.
    mVBracket();
    // Same id and shadow flag; every field copied.
    mVBracket(const mVBracket& other) = default;
    // Entity part (state, id, box) and every field.
    mVBracket& operator=(const mVBracket& other) = default;
    ~mVBracket() override;

    ObjectType GetObjectType() const override { return BRACKET_TYPE; }
    // The box becomes the shape's box (shape coordinates); nothing without a shape.
    void CalculateBox() override;
    // int32 FDI (-1 without a tooth), the shape key (the bound shape's, else the kept one),
    // transform. No entity head; the version does not change it.
    void Write(std::ostream& out, int32_t version) const override;
    // Reads that record; the tooth is the model's tooth of that number (null when absent) and
    // the shape stays unbound. False (stream failed, bracket unchanged) when the record is cut
    // short or the transform is not 4x4.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    // Binds the shape stored under FormatKey(system, key) in the system (multi-bracket) map
    // of the bracket library; null when it has none.
    void AttachBracketGeo(const std::string& systemName);
    void AttachMultiBracketGeo(const std::string& systemName);
    // Borrowed from the library.
    mVBracketGeo* GetBracketGeo() const { return m_geo; }
    void SetBracketGeo(mVBracketGeo* shape) { m_geo = shape; }
    const std::string& GetGeoKey() const { return m_geoKey; }
    void SetGeoKey(const std::string& key) { m_geoKey = key; }

    mVTooth* GetTooth() const { return m_tooth; }
    void SetTooth(mVTooth* tooth) { m_tooth = tooth; }
    const mVMatrix& GetTransform() const { return m_transform; }
    void SetTransform(const mVMatrix& m) { m_transform = m; }
    bool IsDelayBonding() const { return m_bDelayBonding; }
    void SetDelayBonding(bool on) { m_bDelayBonding = on; }
    bool IsShowFixture() const { return m_bShowFixture; }
    void SetShowFixture(bool on) { m_bShowFixture = on; }

    // The tooth's FDI number and side; -1 and true without a tooth.
    int32_t GetFDI() const;
    bool IsUpper() const;

    // The shape's base frame (base true) or slot frame moved by the transform; the world
    // frame moved without a shape.
    mVFrame GetFrame(bool base) const;
    // The transform becomes the rigid move of the shape's base frame onto frame; nothing
    // without a shape.
    void UpdateBaseFrame(const mVFrame& frame);
    // Seats the base on the tooth: every base vertex is cast along the base Z axis onto the
    // tooth's crown faces; when at least half of them hit, the base moves so that the lowest
    // hit lies 0.15 below the surface. False (bracket unchanged) without shape, tooth or
    // enough hits.
    bool AdjustBracketBasePoint();

private:
    mVBracketGeo* m_geo = nullptr;
    std::string m_geoKey;
    mVMatrix m_transform;
    mVTooth* m_tooth = nullptr;
    bool m_bDelayBonding = false;
    bool m_bShowFixture = false;
};
