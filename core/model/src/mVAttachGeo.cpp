/*
 * Stores an attachment shape, a mesh with a type and a menu name, as a stream record or as a file
 * of its own. WriteBase and ReadBase handle the record in the order mesh, type, name; Write and
 * Read pass on to them, and Save and Load add the file checks around these.
 */
#include "core/model/mVAttachGeo.h"

#include "core/model/mVFileGuard.h"
#include "kit/mVUtility.h"
#include "math/mVFrame.h"
#include "math/mVStreamIO.h"

#include <istream>
#include <ostream>

namespace
{
const std::string kExtension = "mva";
} // namespace

mVAttachGeo::mVAttachGeo(const std::string& menuName, AttachType type)
    : m_menuName(menuName), m_type(type)
{
}

mVAttachGeo::~mVAttachGeo() = default;

const mVFrame& mVAttachGeo::GetFrame() const
{
    // Static because a reference is returned; a local frame would be gone by then.
    static const mVFrame world = mVFrame::World();
    return world;
}

void mVAttachGeo::WriteBase(std::ostream& out, int32_t version) const
{
    mVMesh::Write(out, version);
    mVStreamIO::Write(out, static_cast<int32_t>(m_type));
    mVFileGuard::WriteString(out, m_menuName);
}

bool mVAttachGeo::ReadBase(std::istream& in, int32_t version)
{
    // The mesh part is read into a scratch mesh so that a refused record leaves this shape
    // as it was.
    mVMesh mesh;
    if (!mesh.Read(in, version, nullptr))
        return false;
    int32_t type = 0;
    mVStreamIO::Read(in, type);
    const std::string name = mVFileGuard::ReadString(in);
    if (!in)
        return false;
    // Reached only when mesh, type and name have all been read, so the shape is replaced as a
    // whole.
    CopyGeometry(mesh);
    // State, id and box of the record's head.
    mVEntity::operator=(static_cast<const mVEntity&>(mesh));
    m_type = static_cast<AttachType>(type);
    m_menuName = name;
    SetUpdateVBO(true);
    return true;
}

void mVAttachGeo::Write(std::ostream& out, int32_t version) const
{
    WriteBase(out, version);
}

bool mVAttachGeo::Read(std::istream& in, int32_t version, mVModel* /*model*/)
{
    return ReadBase(in, version);
}

bool mVAttachGeo::Load(const std::string& path)
{
    if (!mVFileGuard::CheckExtension(path, mV::AttachmentFile))
        return false;
    mVFileGuard guard(path, false, mV::AttachmentFile, "1.0");
    if (guard.Refused())
        return false;
    // Refuse runs only when Read has failed, and its answer then becomes the result.
    return Read(guard.GetInStream(), 0, nullptr) ||
           mVStreamIO::Refuse(guard.GetInStream(), "attachment shape",
                              "a complete attachment shape record");
}

bool mVAttachGeo::Save(const std::string& path) const
{
    // Tested before the guard is made for writing, so a wrong extension leaves the path alone.
    if (mVUtility::GetExtension(path) != kExtension)
        return false;
    mVFileGuard guard(path, true, mV::AttachmentFile, "1.0");
    if (guard.Refused())
        return false;
    Write(guard.GetOutStream(), 0);
    return guard.Finish();
}
