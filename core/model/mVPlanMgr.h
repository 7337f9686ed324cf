#pragma once
// The treatment plans of a case and which one is active; a member of the case model.

#include "core/mVCoreExport.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

class mVModel;
class mVPlan;

class MV_CORE_EXPORT mVPlanMgr
{
public:
    // No model, no plans, no active plan, next plan number 1.
    mVPlanMgr();
    // Deletes every plan.
    ~mVPlanMgr();
    mVPlanMgr(const mVPlanMgr&) = delete;
    mVPlanMgr& operator=(const mVPlanMgr&) = delete;

    // The owning model; borrowed.
    void SetModel(mVModel* model) { m_model = model; }
    // A new empty plan bound to the model, named "方案 <n>", appended; lent.
    mVPlan* CreatePlan(bool makeActive);
    // Takes the plan (null is ignored), renames it "方案 <n>" and appends it; its model is
    // not changed.
    void AddPlan(mVPlan* plan, bool makeActive);
    // Deletes a listed plan; the active index keeps pointing at the same plan, or at the one
    // after a deleted active plan. Unlisted plans are ignored.
    void DeletePlan(mVPlan* plan);
    // The first plan with exactly that id; null when none.
    mVPlan* FindPlan(const std::string& id) const;
    // Null when the active index lies outside the list.
    mVPlan* GetActivePlan() const;
    // An unlisted plan leaves no plan active.
    void SetActivePlan(const mVPlan* plan);
    const std::vector<mVPlan*>& GetPlanList() const { return m_view; }

    // int32 plan count, the plan records, int32 active index, int32 next plan number. Read
    // appends the plans bound to the model, keeping their names; a cut record leaves the
    // stream failed. Returns true.
    bool Read(std::istream& in, int32_t tag);
    void Write(std::ostream& out, int32_t tag) const;

private:
    std::string GetNextPlanName();
    void Append(std::unique_ptr<mVPlan> plan, bool makeActive);
    int IndexOf(const mVPlan* plan) const;

    mVModel* m_model = nullptr;
    int m_active = -1;
    std::vector<std::unique_ptr<mVPlan>> m_plans;
    std::vector<mVPlan*> m_view;
    int m_nextNumber = 1;
};
