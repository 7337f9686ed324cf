#pragma once
// A follow-up scan taken during treatment, shown beside the planned teeth: a whole dental
// model read from a model file, or an upper and a lower jaw scan read from two STL files. It
// keeps its own case record, jaws, teeth and gums; two of its jaws are the monitor jaws of
// the upper and the lower arch.

#include "core/mVCoreExport.h"
#include "core/model/mVCaseInfo.h"
#include "math/mVBox.h"

#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <string>
#include <vector>

class mVEntity;
class mVGum;
class mVJaw;
class mVModel;
class mVTooth;

class MV_CORE_EXPORT mVProcMonitor
{
public:
    // Empty and disabled, without model or monitor jaws.
    mVProcMonitor();
    // Deletes the jaws, then the gums, then the teeth (then any other entity it took).
    ~mVProcMonitor();
    mVProcMonitor(const mVProcMonitor&) = delete;
    mVProcMonitor& operator=(const mVProcMonitor&) = delete;

    // Takes the entity (unless its shadow flag says it is owned elsewhere): computes its box,
    // unites it into the monitor box, lists jaws, teeth and gums by kind (other kinds go to no
    // list) and indexes it by id unless that id is indexed already. Null, or an entity the
    // monitor already holds, is ignored.
    void AddEntity(mVEntity* entity);
    // Appends nothing while disabled; otherwise the teeth, the jaws, the gums, then the
    // monitor upper and lower jaw when present (they are among the jaws as well).
    void GetEntities(std::vector<mVEntity*>& out) const;
    // The first jaw of that arch; null when none.
    mVJaw* GetJaw(bool upper) const;
    // The monitor jaw of that arch; null when none.
    mVJaw* GetMonitorJaw(bool upper) const { return upper ? m_upperJaw : m_lowerJaw; }
    std::vector<mVTooth*> GetTeeth() const { return m_teeth; }
    const mVCaseInfo& GetCaseInfo() const { return m_caseInfo; }
    const mVBox& GetBox() const { return m_box; }
    // Makes every tooth, jaw and gum (the monitor jaws included) invisible.
    void HideEntities();

    bool IsEnabled() const { return m_bEnabled; }
    void SetEnabled(bool on) { m_bEnabled = on; }
    // The revisit stage and period, stored as given.
    const std::string& GetStage() const { return m_stage; }
    void SetRevisitStage(const std::string& stage) { m_stage = stage; }
    const std::string& GetPeriod() const { return m_period; }
    void SetRevisitPeriod(const std::string& period) { m_period = period; }
    // The case model that opened the monitor; not owned.
    mVModel* GetModel() const { return m_model; }

    // Reads a follow-up model file ("mvd", framed by the file guard) with Read_V0, whatever
    // version its header names. False for another extension (the file is not opened), a
    // refused frame or a failed body; what was read before a failure stays.
    bool OpenModelFile(const std::string& path, mVModel* model);
    // Reads two STL scans as the monitor upper and lower jaw (invisible, frames computed).
    // False, and no jaw added, when either file cannot be read as STL.
    bool OpenSTLModelFile(const std::string& upperPath, const std::string& lowerPath,
                          mVModel* model);
    // The version-1 model body: case record, jaws, teeth, gums, each list an int32 count and
    // its records; every jaw gets a transparent, invisible copy that becomes the monitor jaw
    // of its arch (a later jaw of the arch takes the place over). False on a failed record
    // or a count that is negative or beyond the stream; the entities read before stay.
    bool Read_V0(std::istream& in, int32_t tag);

private:
    // Reads count records of T and adds each; a failed record is deleted.
    template <typename T> bool ReadEntities(std::istream& in, int32_t tag, int32_t count);
    // The transparent, invisible copy of jaw that becomes the monitor jaw of its arch.
    void AddMonitorCopy(const mVJaw& jaw);
    void SetMonitorJaw(mVJaw* jaw);
    // Deletes the entities of list that the monitor owns and empties it.
    template <typename T> void DestroyAll(std::vector<T*>& list);

    mVCaseInfo m_caseInfo;
    mVBox m_box;
    std::map<int32_t, mVEntity*> m_idIndex;
    std::vector<mVJaw*> m_jaws;
    std::vector<mVTooth*> m_teeth;
    std::vector<mVGum*> m_gums;
    mVModel* m_model = nullptr;
    bool m_bEnabled = false;
    std::string m_stage;
    std::string m_period;
    mVJaw* m_upperJaw = nullptr;
    mVJaw* m_lowerJaw = nullptr;
    // Every entity the monitor owns; the lists above borrow from it.
    std::vector<std::unique_ptr<mVEntity>> m_owned;
};
