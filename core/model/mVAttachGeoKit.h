#pragma once
// The process-wide library of attachment shapes: the shapes of the "mva" folder in name
// order, followed by the two free-form kinds.

#include "core/mVCoreExport.h"

#include <memory>
#include <string>
#include <vector>

class mVAttachGeo;

class MV_CORE_EXPORT mVAttachGeoKit
{
public:
    // The one library, empty until loaded; created on first use, lives until the process
    // ends.
    static mVAttachGeoKit* GetInstance();
    // Does nothing: the library lives until the process ends.
    static void DeleteInstance() {}

    mVAttachGeoKit(const mVAttachGeoKit&) = delete;
    mVAttachGeoKit& operator=(const mVAttachGeoKit&) = delete;
    ~mVAttachGeoKit();

    // The shapes in library order; owned by the library.
    const std::vector<mVAttachGeo*>& GetAll() const { return m_shapes; }

    // Appends every readable attachment file of the folder (not its sub-folders), in name
    // order without regard to case, skipping unreadable entries and ids already held; then
    // appends the two free-form kinds (again on every call).
    void Load(const std::string& folder);
    // One attachment file held in memory; appended unless its id is held already. False
    // when it cannot be read (nothing appended).
    bool LoadString(const std::string& content);
    // Appends the free-form kinds "切割指示" (kind 1) and "压力区" (kind 3).
    void LoadOtherAtt();
    // Deletes every shape.
    void Clear();

    // The first library (not free) shape whose id equals attachId byte for byte; null for
    // an empty id or when none has it.
    mVAttachGeo* Find(const std::string& attachId) const;
    // The first shape of any kind with that menu name; null when none.
    mVAttachGeo* FindByMenu(const std::string& menuName) const;

private:
    mVAttachGeoKit() = default;
    // Takes shape unless its id is held already (then it is dropped); true when taken.
    bool Append(std::unique_ptr<mVAttachGeo> shape);

    std::vector<mVAttachGeo*> m_shapes;
    std::vector<std::unique_ptr<mVAttachGeo>> m_owned;
};
