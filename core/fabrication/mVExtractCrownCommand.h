#pragma once
// Cuts the crown out of a tooth: a new crown mesh of the tooth's faces that are not gum
// (and, unless asked to keep them, not of the further style 1), which remembers the tooth
// vertex each of its vertices came from.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"

class mVTooth;
class mVToothCrown;

class MV_CORE_EXPORT mVExtractCrownCommand : public mVCommand
{
public:
    // The tooth is borrowed.
    mVExtractCrownCommand(mVTooth* tooth, bool keepStyle1);
    // Copies share the crown pointer; the command never deletes the crown.
    mVExtractCrownCommand(const mVExtractCrownCommand&) = default;
    mVExtractCrownCommand& operator=(const mVExtractCrownCommand&) = default;
    ~mVExtractCrownCommand() override = default;

    // Builds the crown. False, with no crown, for a null tooth or one without a face to
    // keep; false, changing nothing, when a crown was already built (it belongs to the
    // caller).
    bool Execute() override;
    // The crown of a successful Execute, or null; whoever ran Execute owns and deletes it.
    mVToothCrown* GetCrownMesh() const { return m_crown; }

private:
    mVTooth* m_tooth = nullptr;
    bool m_keepStyle1 = false;
    mVToothCrown* m_crown = nullptr;
};
