/*
 * Holds a bracket shape: a mesh with a base frame, a slot frame, two slot points, torque and tip
 * angles, feature bits and an optional fixture mesh that it owns. Load and LoadString strip their
 * different headers and then share Read, which mirrors the field order of Write. The width and
 * height ranges are not stored but derived from the vertices after reading. ValidTest checks that
 * the stored angles agree with the two frames, and GetKey supplies the part of the library key
 * that identifies the shape.
 */
#include "core/model/mVBracketGeo.h"

#include "core/model/mVFileGuard.h"
#include "core/model/mVIDBFixture.h"
#include "kit/mVUtility.h"
#include "math/mVPlane.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <ostream>
#include <sstream>

namespace
{
const std::string kExtension = "mvb";

// The angle from a to b about axis, folded into (-pi, pi].
double SignedAngle(const mVVector& a, const mVVector& b, const mVVector& axis)
{
    // An angle of 350 degrees becomes -10, so small turns in either direction compare directly
    // with signed stored values.
    double angle = a.AngleWith(b, axis);
    if (angle > mVPi)
        angle -= mVTwoPi;
    return angle;
}
} // namespace

mVBracketGeo::mVBracketGeo() = default;

mVBracketGeo::mVBracketGeo(const mVBracketGeo& other) : mVMesh(other)
{
    CopyFields(other);
}

mVBracketGeo& mVBracketGeo::operator=(const mVBracketGeo& other)
{
    if (this != &other)
    {
        mVMesh::operator=(other);
        CopyFields(other);
    }
    return *this;
}

mVBracketGeo::~mVBracketGeo() = default;

void mVBracketGeo::CopyFields(const mVBracketGeo& other)
{
    m_fdi = other.m_fdi;
    // The fixture is copied deeply, since each shape owns its own; a source without one clears
    // ours.
    if (other.m_fixture != nullptr)
        SetFixture(*other.m_fixture);
    else
        m_fixture.reset();
    m_baseFrame = other.m_baseFrame;
    m_slotFrame = other.m_slotFrame;
    m_slotPoints[0] = other.m_slotPoints[0];
    m_slotPoints[1] = other.m_slotPoints[1];
    m_torque = other.m_torque;
    m_tip = other.m_tip;
    m_features = other.m_features;
    std::copy(other.m_heightRange, other.m_heightRange + 2, m_heightRange);
    std::copy(other.m_widthRange, other.m_widthRange + 2, m_widthRange);
}

void mVBracketGeo::SetFixture(const mVIDBFixture& fixture)
{
    // Passing in the fixture already held would mean copying an object onto itself.
    if (m_fixture.get() == &fixture)
        return;
    if (m_fixture == nullptr)
        m_fixture = std::make_unique<mVIDBFixture>();
    m_fixture->CopyGeometry(fixture);
    m_fixture->SetFrame(fixture.GetFrame());
}

void mVBracketGeo::GetSlotPoint(mVPoint& first, mVPoint& second) const
{
    first = m_slotPoints[0];
    second = m_slotPoints[1];
}

void mVBracketGeo::SetSlotPoint(const mVPoint& first, const mVPoint& second)
{
    m_slotPoints[0] = first;
    m_slotPoints[1] = second;
}

void mVBracketGeo::GetHeightRange(double out[2]) const
{
    out[0] = m_heightRange[0];
    out[1] = m_heightRange[1];
}

void mVBracketGeo::GetWidthRange(double out[2]) const
{
    out[0] = m_widthRange[0];
    out[1] = m_widthRange[1];
}

void mVBracketGeo::SetTorqueFeature(bool which, bool on)
{
    const int32_t bit = which ? FEATURE_LOW_TORQUE : FEATURE_HIGH_TORQUE;
    // Only the chosen bit changes. Turning low torque on does not turn high torque off, and
    // GetFeatureDesc asks for low torque first when both are set.
    m_features = on ? (m_features | bit) : (m_features & ~bit);
}

void mVBracketGeo::SetHookFeature(bool on)
{
    m_features = on ? (m_features | FEATURE_HOOK) : (m_features & ~FEATURE_HOOK);
}

std::string mVBracketGeo::GetFeatureDesc() const
{
    std::string text = IsLowTorque() ? "低转矩" : (IsHighTorque() ? "高转矩" : "标准转矩");
    text += HasHook() ? " 带钩" : " 不带钩";
    return text;
}

std::string mVBracketGeo::GetKey() const
{
    // Tooth 11 with feature bits 5 gives "11-5". Two 32-bit numbers with signs, the dash and the
    // terminator need at most 24 characters, so the buffer cannot truncate the key.
    char key[32];
    std::snprintf(key, sizeof key, "%d-%d", static_cast<int>(m_fdi), static_cast<int>(m_features));
    return key;
}

double mVBracketGeo::GetOffsetDist() const
{
    // Signed: the part of the slot-to-base vector that runs along the base's Y direction, negative
    // when the base lies on the other side.
    return (m_baseFrame.GetOrigin() - m_slotFrame.GetOrigin()).Dot(m_baseFrame.DirY());
}

// Tests the stored values against the frames. A null offset skips the distance test; otherwise it
// is compared with the straight distance between the two origins.
bool mVBracketGeo::ValidTest(const double* offset) const
{
    if (offset != nullptr)
    {
        const double d = m_slotFrame.GetOrigin().DistanceToPoint(m_baseFrame.GetOrigin());
        if (!mVTolerance::IsZero(*offset - d))
            return false;
    }
    // Torque is the turn from base Z to slot Z about the slot's X axis. The stored value is in
    // degrees, hence the conversion before comparing.
    const double torque = SignedAngle(m_baseFrame.DirZ(), m_slotFrame.DirZ(), m_slotFrame.DirX());
    if (!mVTolerance::IsZero(m_torque - torque * 180.0 / mVPi))
        return false;
    double tip = SignedAngle(m_baseFrame.DirX(), m_slotFrame.DirX(), m_slotFrame.DirZ());
    // The tip sign is mirrored in some quadrants: for tooth 13 a measured turn of 5 degrees must
    // match a stored -5, for tooth 23 a stored 5.
    if (IsTipReversed(m_fdi))
        tip = -tip;
    if (!mVTolerance::IsZero(m_tip - tip * 180.0 / mVPi))
        return false;
    if (m_fixture != nullptr)
    {
        const mVFrame& f = m_fixture->GetFrame();
        // A fixture frame passes when its X and Y directions are perpendicular within tolerance.
        return mVTolerance::IsZero(f.DirX().Dot(f.DirY()));
    }
    return true;
}

bool mVBracketGeo::IsTipReversed(int32_t fdi)
{
    // The tens digit of the number is the quadrant: 13 gives 1 and 34 gives 3, both reversed,
    // while 23 and 45 are not.
    const int32_t quadrantTens = fdi / 10;
    return quadrantTens == 1 || quadrantTens == 3;
}

void mVBracketGeo::Write(std::ostream& out, int32_t version) const
{
    mVMesh::Write(out, version);
    mVStreamIO::Write(out, m_fdi);
    mVStreamIO::Write(out, m_features);
    mVStreamIO::Write(out, m_torque);
    mVStreamIO::Write(out, m_tip);
    m_baseFrame.Write(out);
    m_slotFrame.Write(out);
    m_slotPoints[0].Write(out);
    m_slotPoints[1].Write(out);
    // The flag tells Read whether a fixture record follows, so it is written even when there is
    // none.
    if (mVFileGuard::WriteFlag(out, m_fixture.get()))
        m_fixture->Write(out, version);
}

bool mVBracketGeo::Read(std::istream& in, int32_t version, mVModel* model)
{
    // Read into a scratch shape so that a refused or short record changes nothing.
    mVBracketGeo scratch;
    if (!scratch.mVMesh::Read(in, version, nullptr))
        return false;
    mVStreamIO::Read(in, scratch.m_fdi);
    mVStreamIO::Read(in, scratch.m_features);
    mVStreamIO::Read(in, scratch.m_torque);
    mVStreamIO::Read(in, scratch.m_tip);
    scratch.m_baseFrame.Read(in);
    scratch.m_slotFrame.Read(in);
    scratch.m_slotPoints[0].Read(in);
    scratch.m_slotPoints[1].Read(in);
    if (!in)
        return false;
    if (mVFileGuard::ReadFlag(in))
    {
        auto fixture = std::make_unique<mVIDBFixture>();
        if (!fixture->Read(in, version, model))
            return false;
        scratch.m_fixture = std::move(fixture);
    }
    if (!in)
        return false;
    // Must run before the assignment below, which carries the ranges over with the other fields.
    scratch.CalculateSizeRange();
    // Assignment copies only a fixture's geometry and frame; the read fixture itself is
    // taken, with its stored id and state.
    std::unique_ptr<mVIDBFixture> fixture = std::move(scratch.m_fixture);
    *this = scratch;
    // Has to follow the assignment, which resets m_fixture because the scratch fixture was moved
    // out beforehand.
    m_fixture = std::move(fixture);
    return true;
}

void mVBracketGeo::CalculateSizeRange()
{
    const mVPlane widthPlane(m_baseFrame.GetOrigin(), m_baseFrame.DirX());
    const mVPlane heightPlane(m_baseFrame.GetOrigin(), m_baseFrame.DirY());
    bool first = true;
    for (const mVVertex& v : GetVertices())
    {
        const double w = widthPlane.DistanceToPoint(v.GetPos(), true);
        const double h = heightPlane.DistanceToPoint(v.GetPos(), true);
        // The first vertex seeds both ends of each range. Starting from zero would be wrong for a
        // shape lying entirely on one side of the base: widths 2 and 5 must give 2 to 5, not 0 to
        // 5. An empty mesh leaves the ranges untouched.
        if (first)
        {
            m_widthRange[0] = m_widthRange[1] = w;
            m_heightRange[0] = m_heightRange[1] = h;
            first = false;
            continue;
        }
        m_widthRange[0] = std::min(m_widthRange[0], w);
        m_widthRange[1] = std::max(m_widthRange[1], w);
        m_heightRange[0] = std::min(m_heightRange[0], h);
        m_heightRange[1] = std::max(m_heightRange[1], h);
    }
}

bool mVBracketGeo::Load(const std::string& path)
{
    if (!mVFileGuard::CheckExtension(path, mV::BracketFile))
        return false;
    mVFileGuard guard(path, false, mV::BracketFile, "1.0");
    if (guard.Refused())
        return false;
    // Refuse runs only if Read fails, and its result is then the result of the load.
    return Read(guard.GetInStream(), 0, nullptr) ||
           mVStreamIO::Refuse(guard.GetInStream(), "bracket shape",
                              "a complete bracket shape record");
}

bool mVBracketGeo::Save(const std::string& path) const
{
    if (mVUtility::GetExtension(path) != kExtension)
        return false;
    mVFileGuard guard(path, true, mV::BracketFile, "1.0");
    if (guard.Refused())
        return false;
    Write(guard.GetOutStream(), 0);
    return guard.Finish();
}

bool mVBracketGeo::LoadString(const std::string& content)
{
    std::istringstream in(content);
    int32_t length = 0;
    mVStreamIO::Read(in, length);
    // The length and the header text are read just to move past them; their values are not used.
    mVFileGuard::ReadString(in);
    if (!in)
        return mVStreamIO::Refuse(in, "bracket shape", "a length word and a header text");
    return Read(in, 0, nullptr) ||
           mVStreamIO::Refuse(in, "bracket shape", "a complete bracket shape record");
}
