/*
 * Copies a tooth's faces, without those of gum style and optionally without those of extra style,
 * into a new crown mesh that keeps the vertex map back to the tooth.
 */
#include "core/fabrication/mVExtractCrownCommand.h"

#include "core/model/mVTooth.h"
#include "core/model/mVToothCrown.h"

#include <map>
#include <memory>
#include <vector>

mVExtractCrownCommand::mVExtractCrownCommand(mVTooth* tooth, bool keepStyle1)
    : m_tooth(tooth), m_keepStyle1(keepStyle1)
{
}

bool mVExtractCrownCommand::Execute()
{
    // A second run would drop the caller's crown.
    if (m_tooth == nullptr || m_crown != nullptr)
        return false;
    std::vector<int32_t> faces;
    for (int32_t f = 0; f < m_tooth->GetFaceCount(); ++f)
    {
        const FaceStyle_e style = m_tooth->GetFace(f).GetFaceStyle();
        if (style != FACE_STYLE_GUM && (m_keepStyle1 || style != FACE_STYLE_EXTRA))
            faces.push_back(f);
    }
    if (faces.empty())
        return false;
    std::map<int32_t, int32_t> crownToTooth;
    const std::unique_ptr<mVMesh> sub = m_tooth->CreateSubMesh(faces, crownToTooth);
    auto crown = std::make_unique<mVToothCrown>(m_tooth, crownToTooth);
    crown->CopyGeometry(*sub);
    // From here the crown is a raw pointer that the command does not hold in a smart pointer;
    // WeldCrowns, for one, takes it over and deletes it.
    m_crown = crown.release();
    return true;
}
