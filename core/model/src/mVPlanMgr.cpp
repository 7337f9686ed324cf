/*
 * Keeps an ordered list of plans, tracks the active one by its index, and saves and restores both.
 * Each plan sits in m_plans, which owns it, and as a raw pointer at the same index in m_view,
 * which the lookups search. New plans go through Append and DeletePlan erases from both lists, so
 * the indexes stay in step.
 */
#include "core/model/mVPlanMgr.h"

#include "core/model/mVPlan.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <ostream>

mVPlanMgr::mVPlanMgr() = default;

mVPlanMgr::~mVPlanMgr() = default;

// Uses up a number on each call: with m_nextNumber at 3 the name ends in 3 and the next one in 4.
std::string mVPlanMgr::GetNextPlanName()
{
    char name[64];
    std::snprintf(name, sizeof(name), "方案 %d", m_nextNumber);
    ++m_nextNumber;
    return name;
}

void mVPlanMgr::Append(std::unique_ptr<mVPlan> plan, bool makeActive)
{
    m_view.push_back(plan.get());
    m_plans.push_back(std::move(plan));
    if (makeActive)
        m_active = static_cast<int>(m_plans.size()) - 1;
}

int mVPlanMgr::IndexOf(const mVPlan* plan) const
{
    const auto found = std::find(m_view.begin(), m_view.end(), plan);
    return found == m_view.end() ? -1 : static_cast<int>(found - m_view.begin());
}

mVPlan* mVPlanMgr::CreatePlan(bool makeActive)
{
    auto plan = std::make_unique<mVPlan>();
    plan->SetModel(m_model);
    plan->SetName(GetNextPlanName());
    mVPlan* created = plan.get();
    Append(std::move(plan), makeActive);
    return created;
}

void mVPlanMgr::AddPlan(mVPlan* plan, bool makeActive)
{
    // A plan already held is turned away before a number is spent or a second owner is made for
    // it.
    if (!plan || IndexOf(plan) >= 0)
        return;
    plan->SetName(GetNextPlanName());
    Append(std::unique_ptr<mVPlan>(plan), makeActive);
}

void mVPlanMgr::DeletePlan(mVPlan* plan)
{
    const int index = IndexOf(plan);
    if (index < 0)
        return;
    // With the active index at 2, deleting plan 0 makes it 1, which is still the same plan.
    // Deleting the active plan leaves the index alone, so the plan after it becomes active, or
    // none if it was the last.
    if (index < m_active)
        --m_active;
    m_view.erase(m_view.begin() + index);
    m_plans.erase(m_plans.begin() + index);
}

mVPlan* mVPlanMgr::FindPlan(const std::string& id) const
{
    for (mVPlan* plan : m_view)
        if (plan->GetId() == id)
            return plan;
    return nullptr;
}

mVPlan* mVPlanMgr::GetActivePlan() const
{
    if (m_active < 0 || m_active >= static_cast<int>(m_view.size()))
        return nullptr;
    return m_view[static_cast<size_t>(m_active)];
}

void mVPlanMgr::SetActivePlan(const mVPlan* plan)
{
    const int index = IndexOf(plan);
    // A plan that is not held sets the index one past the end, for which GetActivePlan returns
    // null.
    m_active = index >= 0 ? index : static_cast<int>(m_view.size());
}

bool mVPlanMgr::Read(std::istream& in, int32_t tag)
{
    int32_t count = 0;
    // A plan record holds at least its two string lengths.
    if (!mVStreamIO::Read(in, count) || !mVStreamIO::CountFits(in, count, 8, "plan list"))
        return true;
    for (int32_t i = 0; i < count && in; ++i)
    {
        auto plan = std::make_unique<mVPlan>();
        plan->SetModel(m_model);
        plan->Read(in, tag);
        Append(std::move(plan), false);
    }
    // Read into locals so that the index and the next number change together or not at all.
    int32_t active = m_active, next = m_nextNumber;
    if (in && mVStreamIO::Read(in, active) && mVStreamIO::Read(in, next))
    {
        m_active = active;
        m_nextNumber = next;
    }
    return true;
}

void mVPlanMgr::Write(std::ostream& out, int32_t tag) const
{
    mVStreamIO::Write(out, int32_t(m_plans.size()));
    for (const auto& plan : m_plans)
        plan->Write(out, tag);
    mVStreamIO::Write(out, int32_t(m_active));
    mVStreamIO::Write(out, int32_t(m_nextNumber));
}
