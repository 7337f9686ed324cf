// The case model's model ("mvd") and measure ("mvm") files and their in-memory images.
#include "core/mesh/mVGeodesicPath.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVFileGuard.h"
#include "core/model/mVGum.h"
#include "core/model/mVHingeAxis.h"
#include "core/model/mVJaw.h"
#include "core/model/mVJawBone.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "kit/mVUtility.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>

namespace
{
constexpr int32_t kModelV1 = FILE_BASE_MODEL + 1;
constexpr int32_t kModelV2 = FILE_BASE_MODEL + 2;
// The measure records ignore their tag.
constexpr int32_t kMeasureTag = 0;
// The least a mesh-based record takes: the entity head and two empty counts.
constexpr int64_t kMinMeshRecordSize = 56 + 4 + 4;

bool HasExtension(const std::string& path, mV::FileType type)
{
    return mVUtility::GetExtension(path) == mV::ConvertFileTypeExtension(type);
}

// Steps over the length word and the header text of a file image without checking them.
bool SkipFrame(std::istream& in)
{
    int32_t length = 0;
    if (!mVStreamIO::Read(in, length))
        return false;
    mVFileGuard::ReadString(in);
    return static_cast<bool>(in);
}

template <typename T> void WriteList(std::ostream& out, const std::vector<T*>& list, int32_t tag)
{
    mVStreamIO::Write(out, static_cast<int32_t>(list.size()));
    for (const T* entity : list)
        entity->Write(out, tag);
}

// An entity read with an id that leaves no room for the entities made later fails its record.
bool LeavesIdRoom(std::istream& in, const mVEntity& entity)
{
    return entity.GetID() <= mVModel::LargestStoredId ||
           mVStreamIO::Refuse(in, "model entity id",
                              "at most " + std::to_string(mVModel::LargestStoredId));
}

// The case record is read into a record of its own and dropped: the measures belong to the
// case the model already holds.
bool ReadMeasureBody(std::istream& in, mVMeasureData& data)
{
    mVCaseInfo ignored;
    return ignored.Read(in) && data.Read(in, kMeasureTag);
}
} // namespace

template <typename T> void mVModel::ReleaseAll(std::vector<T*>& list)
{
    for (T* entity : list)
    {
        Unindex(entity);
        // The registries are keyed by address: a freed mesh left there would be reached later.
        if (mVOBBTreeMgr::IsRegistered(entity))
            mVOBBTreeMgr::GetInstance()->RemoveItem(entity);
        if (mVGeodesicPath::IsRegistered(entity))
            mVGeodesicPath::GetInstance()->RemoveItem(entity);
        Destroy(entity);
    }
    list.clear();
}

template <typename T>
bool mVModel::ReadEntities(std::istream& in, int32_t versionTag, int32_t count, bool visible)
{
    if (!mVStreamIO::CountFits(in, count, kMinMeshRecordSize, "model entity list"))
        return false;
    for (int32_t i = 0; i < count; ++i)
    {
        auto entity = std::make_unique<T>();
        if (!entity->Read(in, versionTag, this) || !in || !LeavesIdRoom(in, *entity))
            return false;
        if (visible)
            entity->SetVisible(true);
        AddEntity(entity.release());
    }
    return true;
}

void mVModel::ReseedAfterRead(bool ok, int32_t counterBefore)
{
    SetNextEntityId();
    // A refused file must not move the counter, but what it leaves in the model keeps its ids
    // and must not meet them again.
    if (!ok)
        mVEntity::SetNextID(std::max(counterBefore, mVEntity::m_nNextID));
}

bool mVModel::ReadV10(std::istream& in, int32_t versionTag)
{
    const int32_t counterBefore = mVEntity::m_nNextID;
    if (!m_caseInfo.Read(in))
        return false;
    // Teeth and gums point at their jaws, so all three go before anything is read; a read
    // that fails half-way then leaves no entity pointing at a freed one.
    ReleaseAll(m_teeth);
    ReleaseAll(m_gums);
    ReleaseAll(m_jaws);
    int32_t jaws = 0, teeth = 0, gums = 0;
    const bool ok =
        mVStreamIO::Read(in, jaws) && ReadEntities<mVJaw>(in, versionTag, jaws, false) &&
        mVStreamIO::Read(in, teeth) && ReadEntities<mVTooth>(in, versionTag, teeth, false) &&
        mVStreamIO::Read(in, gums) && ReadEntities<mVGum>(in, versionTag, gums, false);
    ReseedAfterRead(ok, counterBefore);
    return ok;
}

bool mVModel::ReadV20(std::istream& in, int32_t versionTag)
{
    const int32_t counterBefore = mVEntity::m_nNextID;
    if (!ReadV10(in, versionTag))
        return false;
    bool ok = true;
    const bool hasAxis = mVFileGuard::ReadFlag(in);
    if (!in)
        ok = false;
    else if (hasAxis)
    {
        auto axis = std::make_unique<mVHingeAxis>();
        ok = axis->Read(in, versionTag, this) && in && LeavesIdRoom(in, *axis);
        if (ok)
        {
            axis->SetVisible(true);
            AddEntity(axis.release());
        }
    }
    int32_t bones = 0;
    if (ok && mVStreamIO::Read(in, bones))
    {
        ReleaseAll(m_jawBones);
        // A count of 0 or below stands for no jaw bones.
        ok = ReadEntities<mVJawBone>(in, versionTag, std::max(bones, 0), true);
    }
    else
        ok = false;
    ReseedAfterRead(ok, counterBefore);
    return ok;
}

void mVModel::WriteV10(std::ostream& out, int32_t versionTag) const
{
    m_caseInfo.Write(out);
    WriteList(out, m_jaws, versionTag);
    WriteList(out, m_teeth, versionTag);
    WriteList(out, m_gums, versionTag);
}

void mVModel::WriteV20(std::ostream& out, int32_t versionTag) const
{
    WriteV10(out, versionTag);
    if (mVFileGuard::WriteFlag(out, m_hingeAxis))
        m_hingeAxis->Write(out, versionTag);
    WriteList(out, m_jawBones, versionTag);
}

bool mVModel::OpenModelFile(const std::string& path)
{
    if (!mVFileGuard::CheckExtension(path, mV::ModelFile))
        return false;
    mVFileGuard guard(path, false, mV::ModelFile, std::string());
    if (guard.Refused())
        return false;
    std::istream& in = guard.GetInStream();
    bool ok = false;
    switch (guard.GetVersion())
    {
    case kModelV1:
        ok = ReadV10(in, kModelV1);
        break;
    case kModelV2:
        ok = ReadV20(in, kModelV2);
        break;
    default:
        return mVStreamIO::Refuse(in, "model header", "version 1.0 or 2.0");
    }
    if (!ok)
        return mVStreamIO::Refuse(in, "model body", "a complete model body");
    SaveRawGum();
    return true;
}

bool mVModel::SaveModelFile(const std::string& path) const
{
    if (!HasExtension(path, mV::ModelFile))
        return false;
    // The body is version 2, so the header must say so or the hinge axis and jaw bones would
    // not be read back.
    mVFileGuard guard(path, true, mV::ModelFile, "2.0");
    if (guard.Refused())
        return false;
    WriteV20(guard.GetOutStream(), guard.GetVersion());
    return guard.Finish();
}

bool mVModel::OpenMeasureFile(const std::string& path)
{
    if (!mVFileGuard::CheckExtension(path, mV::MeasureFile))
        return false;
    mVFileGuard guard(path, false, mV::MeasureFile, std::string());
    if (guard.Refused())
        return false;
    return ReadMeasureBody(guard.GetInStream(), m_measureData) ||
           mVStreamIO::Refuse(guard.GetInStream(), "measure body", "a complete measure body");
}

bool mVModel::SaveMeasureFile(const std::string& path) const
{
    if (!HasExtension(path, mV::MeasureFile))
        return false;
    mVFileGuard guard(path, true, mV::MeasureFile, "1.0");
    if (guard.Refused())
        return false;
    m_caseInfo.Write(guard.GetOutStream());
    m_measureData.Write(guard.GetOutStream(), kMeasureTag);
    return guard.Finish();
}

bool mVModel::ReadMvdString(const std::string& bytes)
{
    std::istringstream in(bytes);
    return (SkipFrame(in) && ReadV10(in, 0)) ||
           mVStreamIO::Refuse(in, "model image", "a frame and a complete version-1 model body");
}

bool mVModel::ReadMvmString(const std::string& bytes)
{
    std::istringstream in(bytes);
    return (SkipFrame(in) && ReadMeasureBody(in, m_measureData)) ||
           mVStreamIO::Refuse(in, "measure image", "a frame and a complete measure body");
}

void mVModel::AddImageMeasures(std::vector<std::unique_ptr<mVImageMeasure>> measures)
{
    for (std::unique_ptr<mVImageMeasure>& measure : measures)
        m_measureData.AddImageMeasure(std::move(measure));
}
