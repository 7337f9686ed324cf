#include "core/model/mVAttachGeoFree.h"

#include "core/model/mVFileGuard.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "math/mVStreamIO.h"

#include <istream>
#include <ostream>

mVAttachGeoFree::mVAttachGeoFree() = default;

mVAttachGeoFree::mVAttachGeoFree(const std::string& menuName, AttachType type)
    : mVAttachGeo(menuName, type)
{
}

mVAttachGeoFree::mVAttachGeoFree(const mVAttachGeoFree& other) = default;

mVAttachGeoFree& mVAttachGeoFree::operator=(const mVAttachGeoFree& other) = default;

mVAttachGeoFree::~mVAttachGeoFree() = default;

void mVAttachGeoFree::Write(std::ostream& out, int32_t version) const
{
    WriteBase(out, version);
    mVStreamIO::Write(out, static_cast<int32_t>(m_path.size()));
    for (const int32_t id : m_path)
        mVStreamIO::Write(out, id);
    mVFileGuard::WriteFlag(out, m_bClosed);
    mVStreamIO::Write(out, m_radius);
    // A shape without a tooth is written with FDI -1, which no model resolves.
    mVStreamIO::Write(out, m_tooth != nullptr ? m_tooth->GetFDI() : int32_t{-1});
}

bool mVAttachGeoFree::Read(std::istream& in, int32_t version, mVModel* model)
{
    mVAttachGeoFree scratch;
    if (!scratch.ReadBase(in, version))
        return false;
    int32_t count = -1;
    if (!mVStreamIO::Read(in, count) ||
        !mVStreamIO::ReadValues(in, count, scratch.m_path, "free attachment path"))
    {
        in.setstate(std::ios::failbit);
        return false;
    }
    const bool closed = mVFileGuard::ReadFlag(in);
    double radius = 0.0;
    mVStreamIO::Read(in, radius);
    int32_t fdi = -1;
    mVStreamIO::Read(in, fdi);
    if (!in)
        return false;
    mVTooth* tooth = model != nullptr ? model->GetTooth(fdi) : nullptr;
    for (const int32_t id : scratch.m_path)
    {
        // Path ids index the tooth mesh when the shape is drawn.
        if (id < 0 || (tooth != nullptr && !tooth->IsValidVtx(id)))
        {
            in.setstate(std::ios::failbit);
            return false;
        }
    }
    scratch.m_bClosed = closed;
    scratch.m_radius = radius;
    scratch.m_tooth = tooth;
    *this = scratch;
    return true;
}
