#pragma once
// The shape of one bracket for one tooth: mesh (its base pad is the faces of style
// FACE_STYLE_BRACKET_BASE), base and slot frames, slot points, prescribed torque and tip,
// feature bits and an optional indirect-bonding fixture.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"
#include "math/mVFrame.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

class mVIDBFixture;

// Faces of a bracket shape that form its bonding base (pad).
inline constexpr FaceStyle_e FACE_STYLE_BRACKET_BASE = static_cast<FaceStyle_e>(3);

class MV_CORE_EXPORT mVBracketGeo : public mVMesh
{
public:
    // Feature bits.
    enum : int32_t
    {
        FEATURE_LOW_TORQUE = 1,
        FEATURE_HIGH_TORQUE = 2,
        FEATURE_HOOK = 16,
    };

    // FDI -1, no fixture, zero frames and points, torque and tip 0, no features, zero ranges.
    mVBracketGeo();
    // Copies the mesh and every field; the copy holds its own copy of the fixture.
    mVBracketGeo(const mVBracketGeo& other);
    mVBracketGeo& operator=(const mVBracketGeo& other);
    ~mVBracketGeo() override;

    // Mesh record, int32 FDI, int32 features, torque, tip, base frame, slot frame, two slot
    // points, fixture flag and, when set, the fixture record.
    void Write(std::ostream& out, int32_t version) const override;
    // Reads that record (the mesh without a model) and recomputes the size ranges. False
    // (stream failed, shape unchanged) when the record is cut short or a mesh is refused.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    int32_t GetFDI() const { return m_fdi; }
    void SetFDI(int32_t fdi) { m_fdi = fdi; }
    // Owned; null when the shape has none.
    mVIDBFixture* GetFixture() const { return m_fixture.get(); }
    // Creates the shape's own fixture when it has none and copies geometry and frame into it.
    void SetFixture(const mVIDBFixture& fixture);
    const mVFrame& GetBaseFrame() const { return m_baseFrame; }
    void SetBaseFrame(const mVFrame& frame) { m_baseFrame = frame; }
    const mVFrame& GetSlotFrame() const { return m_slotFrame; }
    void SetSlotFrame(const mVFrame& frame) { m_slotFrame = frame; }
    void GetSlotPoint(mVPoint& first, mVPoint& second) const;
    void SetSlotPoint(const mVPoint& first, const mVPoint& second);
    // Degrees.
    double GetTorque() const { return m_torque; }
    void SetTorque(double degrees) { m_torque = degrees; }
    double GetTip() const { return m_tip; }
    void SetTip(double degrees) { m_tip = degrees; }
    int32_t GetFeatures() const { return m_features; }
    // Extent of the mesh along the base Y axis (height) and X axis (width): minimum, maximum.
    void GetHeightRange(double out[2]) const;
    void GetWidthRange(double out[2]) const;

    bool IsLowTorque() const { return (m_features & FEATURE_LOW_TORQUE) != 0; }
    bool IsHighTorque() const { return (m_features & FEATURE_HIGH_TORQUE) != 0; }
    bool HasHook() const { return (m_features & FEATURE_HOOK) != 0; }
    // which true: the low-torque bit, false: the high-torque bit; the other is kept.
    void SetTorqueFeature(bool which, bool on);
    void SetHookFeature(bool on);
    // "低转矩", "高转矩" or "标准转矩", then " 带钩" or " 不带钩" (UTF-8).
    std::string GetFeatureDesc() const;
    // "%d-%d" of FDI number and feature bits ("13-16" for a hooked 13).
    std::string GetKey() const;
    // (base origin - slot origin) . base Y.
    double GetOffsetDist() const;
    // True when the stored torque and tip match the frames (tip sign reversed for FDI
    // 10..19 and 30..39), the origin distance matches *offset when given, and the fixture
    // frame, when there is a fixture, has perpendicular X and Y axes.
    bool ValidTest(const double* offset) const;
    // True for FDI 10..19 and 30..39, whose stored tip is the angle from the base frame's x
    // axis to the slot frame's x axis with its sign reversed.
    static bool IsTipReversed(int32_t fdi);

    // A guarded bracket file (type 3, "1.0") with one record (version 0, no model). Paths
    // whose extension is not "mvb" (any case) are neither read nor written; Load is false for
    // them, for a refused file and for a record that cannot be read whole. Save reports
    // whether the file was written.
    bool Load(const std::string& path);
    bool Save(const std::string& path) const;
    // The bytes of a whole bracket file; the length word and header are skipped unchecked.
    // False when they cannot be read whole, with the refusal line of mVStreamIO on a stream
    // named "stream".
    bool LoadString(const std::string& content);

private:
    void CopyFields(const mVBracketGeo& other);
    // Widths and heights of the vertices against the base frame's X and Y planes.
    void CalculateSizeRange();

    int32_t m_fdi = -1;
    std::unique_ptr<mVIDBFixture> m_fixture;
    mVFrame m_baseFrame;
    mVFrame m_slotFrame;
    mVPoint m_slotPoints[2];
    double m_torque = 0.0;
    double m_tip = 0.0;
    int32_t m_features = 0;
    double m_heightRange[2] = {0.0, 0.0};
    double m_widthRange[2] = {0.0, 0.0};
};
