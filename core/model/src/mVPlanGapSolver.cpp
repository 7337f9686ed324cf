/*
 * Finds the gaps between teeth for each step of a stage and keeps them until an edit makes them
 * stale. Initialize fills both jaws and gives each step a list of tooth pairs: neighbours in a
 * jaw, and every upper tooth with every lower one. Edits only mark pairs stale; GetStepResult
 * measures the stale pairs it needs, sharing them among threads through PairQueue, and returns the
 * stored records. Every step lists the same pairs in the same order, and removal by index depends
 * on that.
 */
#include "core/model/mVPlanGapSolver.h"

#include "core/mesh/mVDetectGapCommand.h"
#include "core/mesh/mVGapInfo.h"
#include "core/mesh/mVOBBTree.h"
#include "core/mesh/mVOBBTreeMgr.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "kit/mVMultiThread.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <map>
#include <mutex>
#include <system_error>

namespace
{
constexpr double kIgnoredGap = 0.05;

// Places the tooth's tree at its stored transform of the step (identity without one).
mVOBBTree* PlaceTree(mVTooth* tooth, int step, const mVPlanStage& stage)
{
    // The tree comes from one shared manager and keeps its transform, so placing it for a step
    // replaces the place it had for another. Pairs of different steps therefore cannot be measured
    // at the same time.
    mVOBBTree* tree = mVOBBTreeMgr::GetInstance()->GetOBBTree(tooth);
    if (!tree)
        return nullptr;
    mVMatrix m(4, 4);
    m.SetIdentity();
    if (const mVToothStep* s = stage.GetToothStep(tooth, step, true))
        m = s->GetTransform();
    tree->SetTransform(m);
    return tree;
}

// The record of two placed trees, given their cuts, when its value is at least 0.05 mm,
// else null.
std::unique_ptr<mVGapInfo> Detect(mVOBBTree* a, mVOBBTree* b, bool adjacent,
                                  std::vector<FaceFaceIntersection_s> cuts)
{
    mVDetectGapCommand command(a, b, adjacent, std::move(cuts));
    const mVGapInfo* result = command.Execute() ? command.GetResult() : nullptr;
    // The magnitude counts, so a value of -0.2 is kept and -0.03 is dropped. The record is copied
    // because the result is reached through the command, which ends with this function.
    if (result && std::fabs(result->GetValue()) >= kIgnoredGap)
        return std::make_unique<mVGapInfo>(*result);
    return nullptr;
}

// An upper-lower pair that does not cut has no record, so the detection (which starts by
// clearing the marks of every face of both trees) is not run for it.
std::unique_ptr<mVGapInfo> Measure(mVOBBTree* a, mVOBBTree* b, bool adjacent)
{
    if (!a || !b)
        return nullptr;
    std::vector<FaceFaceIntersection_s> cuts;
    a->Intersect(b, cuts);
    if (!adjacent && cuts.empty())
        return nullptr;
    return Detect(a, b, adjacent, std::move(cuts));
}

// The stale pairs of one step, measured by several threads. First every upper-lower pair is
// tested for cutting faces, which only reads the trees; the threads share these tests out
// without waiting for each other, and a detection takes the cuts its test found. Then the
// detections run, the neighbour pairs and the upper-lower pairs that cut: a detection writes the
// marks of both its trees, so two detections sharing a tree never run at once.
class PairQueue
{
public:
    struct Job
    {
        Candidate* candidate;
        mVOBBTree* a;
        mVOBBTree* b;
        size_t treeA, treeB; // positions in the busy list
        bool adjacent;
        // Results wait here until all work has ended, so the candidates themselves are changed by
        // the calling thread alone.
        std::unique_ptr<mVGapInfo> gap;
        std::vector<FaceFaceIntersection_s> cuts;
    };

    // jobs: every stale pair whose teeth both have a tree; trees: how many trees they use.
    PairQueue(std::vector<Job> jobs, size_t trees) : m_jobs(std::move(jobs)), m_busy(trees, 0)
    {
        // The queues point into m_jobs, which must therefore not grow or shrink after this.
        // Neighbour pairs skip the cutting test and can be detected at once.
        for (Job& j : m_jobs)
            (j.adjacent ? m_detect : m_cull).push_back(&j);
    }
    std::vector<Job>& Jobs() { return m_jobs; }

    // Takes tests, then detections, until none is left.
    void Work()
    {
        // The atomic counter gives each index to one thread. Threads that find nothing left push
        // it past the size, which does no harm.
        for (size_t i; (i = m_nextCull++) < m_cull.size();)
        {
            bool cuts = false;
            Run(
                [&]
                {
                    m_cull[i]->a->Intersect(m_cull[i]->b, m_cull[i]->cuts);
                    cuts = !m_cull[i]->cuts.empty();
                });
            const std::lock_guard<std::mutex> hold(m_lock);
            if (cuts)
                m_detect.push_back(m_cull[i]);
            // A test that threw is counted too, with cuts still false; without that count the
            // others would wait forever. Waiting threads are woken when there is a new detection
            // or when the last test is done, since both change what they wait for.
            if (++m_culled == m_cull.size() || cuts)
                m_changed.notify_all();
        }
        std::unique_lock<std::mutex> hold(m_lock);
        // While tests are outstanding a new detection may still appear, so a thread stays even
        // when the list is used up. It leaves once every detection has been taken, though some may
        // still be running elsewhere.
        while (m_culled < m_cull.size() || m_nextDetect < m_detect.size())
        {
            Job* job = NextDetection();
            if (!job)
            {
                // The wait gives up the lock and the loop then checks everything again. If all
                // tests are done and nothing can start, a running detection holds a needed tree,
                // and its end brings the wake-up.
                m_changed.wait(hold);
                continue;
            }
            m_busy[job->treeA] = m_busy[job->treeB] = 1;
            // The detection runs unlocked so that others can start, and also because Run takes
            // m_lock itself on failure, which std::mutex does not allow twice in one thread.
            hold.unlock();
            Run(
                [job]
                {
                    // Neighbour pairs had no test, so their cuts are found here, while this thread
                    // holds both trees.
                    if (job->adjacent)
                        job->a->Intersect(job->b, job->cuts);
                    job->gap = Detect(job->a, job->b, job->adjacent, std::move(job->cuts));
                });
            hold.lock();
            // Reached after a failure as well, since Run lets no exception through; otherwise the
            // trees would stay busy and the waiting threads never finish. Two freed trees can
            // unblock several detections, hence notify_all.
            m_busy[job->treeA] = m_busy[job->treeB] = 0;
            m_changed.notify_all();
        }
    }
    // The first failure of a job, rethrown in the calling thread once all have stopped.
    void RethrowError()
    {
        // Read without the lock, so no worker may still be running.
        if (m_error)
            std::rethrow_exception(m_error);
    }

private:
    // Keeps the first exception and swallows the rest, so that the counting and tree release after
    // each task are carried out. It must be called without m_lock.
    template <typename Task> void Run(Task task)
    {
        try
        {
            task();
        }
        catch (...)
        {
            const std::lock_guard<std::mutex> keep(m_lock);
            if (!m_error)
                m_error = std::current_exception();
        }
    }
    // Takes the first waiting detection whose trees are free; null when none can start.
    Job* NextDetection()
    {
        // The caller holds m_lock. The search begins behind the taken jobs and passes over those
        // whose trees are in use.
        for (size_t i = m_nextDetect; i < m_detect.size(); ++i)
        {
            Job* j = m_detect[i];
            if (m_busy[j->treeA] || m_busy[j->treeB])
                continue;
            // Keep the waiting ones together after the taken ones.
            std::rotate(m_detect.begin() + static_cast<std::ptrdiff_t>(m_nextDetect),
                        m_detect.begin() + static_cast<std::ptrdiff_t>(i),
                        m_detect.begin() + static_cast<std::ptrdiff_t>(i) + 1);
            // With T taken and W1, W2, W3 waiting, of which only W3 can start, the rotation turns
            // T W1 W2 W3 into T W3 W1 W2 and the count goes from 1 to 2. The passed-over jobs keep
            // their order and come first next time.
            ++m_nextDetect;
            return j;
        }
        return nullptr;
    }

    std::vector<Job> m_jobs;
    std::vector<Job*> m_cull; // the upper-lower pairs, tested in any order
    std::atomic<size_t> m_nextCull{0};
    std::mutex m_lock; // guards everything below
    std::condition_variable m_changed;
    size_t m_culled = 0;
    std::vector<Job*> m_detect; // taken ones first, then the waiting ones
    size_t m_nextDetect = 0;
    std::vector<char> m_busy; // per tree: a detection holds it
    std::exception_ptr m_error;
};

// Index of the tooth in list, -1 when absent.
int IndexOf(const std::vector<mVTooth*>& list, const mVTooth* tooth)
{
    const auto found = std::find(list.begin(), list.end(), tooth);
    return found == list.end() ? -1 : static_cast<int>(found - list.begin());
}
} // namespace

// Adjacent really means that both teeth are in the same jaw. That is enough because the solver
// creates same-jaw pairs for neighbours only; a null tooth makes it false.
Candidate::Candidate(int step, mVTooth* toothA, mVTooth* toothB)
    : m_step(step), m_toothA(toothA), m_toothB(toothB),
      m_adjacent(toothA && toothB && toothA->IsUpper() == toothB->IsUpper())
{
}

// The gap record is copied as well, so two candidates never share one.
Candidate::Candidate(const Candidate& other)
    : m_step(other.m_step), m_toothA(other.m_toothA), m_toothB(other.m_toothB),
      m_gap(other.m_gap ? std::make_unique<mVGapInfo>(*other.m_gap) : nullptr),
      m_needUpdate(other.m_needUpdate), m_adjacent(other.m_adjacent)
{
}

Candidate& Candidate::operator=(const Candidate& other)
{
    if (this != &other)
    {
        // Copying first and moving afterwards leaves this candidate untouched if the copy throws.
        Candidate copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// Being noexcept, the moves are used by std::vector when it grows, and a moved candidate keeps its
// gap record at the same address.
Candidate::Candidate(Candidate&&) noexcept = default;
Candidate& Candidate::operator=(Candidate&&) noexcept = default;
Candidate::~Candidate() = default;

void Candidate::Clear()
{
    // Only the record goes; the stale mark stays as it was.
    m_gap.reset();
}

bool Candidate::IsMatch(const mVTooth* a, const mVTooth* b) const
{
    return (m_toothA == a && m_toothB == b) || (m_toothA == b && m_toothB == a);
}

bool Candidate::IsMatch(int /*step*/, const mVTooth* tooth) const
{
    return m_toothA == tooth || m_toothB == tooth;
}

// Measures this one pair in the calling thread, at the candidate's own step and not the one passed
// in. A pair that is not stale is left alone.
void Candidate::Update(int /*step*/, const mVPlanStage* stage)
{
    if (!m_needUpdate || !stage)
        return;
    m_gap.reset();
    mVOBBTree* treeA = PlaceTree(m_toothA, m_step, *stage);
    mVOBBTree* treeB = PlaceTree(m_toothB, m_step, *stage);
    SetResult(Measure(treeA, treeB, m_adjacent));
}

// Null is a full result: the pair was measured and has no record worth keeping. Clearing the mark
// keeps it from being measured again at every request.
void Candidate::SetResult(std::unique_ptr<mVGapInfo> gap)
{
    m_gap = std::move(gap);
    m_needUpdate = false;
}

void mVPlanGapSolver::Initialize()
{
    Clear();
    if (!m_stage || !m_stage->GetParentPlan())
        return;
    for (mVTooth* tooth : m_stage->GetParentPlan()->GetValidTooth())
        (tooth->IsUpper() ? m_upper : m_lower).push_back(tooth);
    mVPlan::SortArchOrder(m_upper);
    mVPlan::SortArchOrder(m_lower);
    // Fourteen teeth in each jaw give 13 + 13 neighbour pairs and 14 * 14 = 196 upper-lower pairs,
    // 222 for each step. Without a stage or a parent plan the solver stays empty.
    m_steps.resize(static_cast<size_t>(StageStepCount()));
    for (size_t s = 0; s < m_steps.size(); ++s)
    {
        std::vector<Candidate>& list = m_steps[s].candidates;
        const int step = static_cast<int>(s);
        for (const std::vector<mVTooth*>* jaw : {&m_upper, &m_lower})
            for (size_t i = 0; i + 1 < jaw->size(); ++i)
                list.emplace_back(step, (*jaw)[i], (*jaw)[i + 1]);
        for (mVTooth* upper : m_upper)
            for (mVTooth* lower : m_lower)
                list.emplace_back(step, upper, lower);
    }
}

void mVPlanGapSolver::Clear()
{
    m_steps.clear();
    m_upper.clear();
    m_lower.clear();
}

void mVPlanGapSolver::Reset()
{
    // Only the marks change; the old records stay until the pairs are measured again.
    for (StepCandidate& entry : m_steps)
        for (Candidate& c : entry.candidates)
            c.SetNeedUpdate(true);
}

void mVPlanGapSolver::Reset(int step)
{
    if (step < 0 || step >= static_cast<int>(m_steps.size()))
        return;
    for (Candidate& c : m_steps[static_cast<size_t>(step)].candidates)
        c.SetNeedUpdate(true);
}

void mVPlanGapSolver::Reset(const mVTooth* tooth)
{
    SynchronizeStepCount();
    MarkStale(tooth, 0, static_cast<int>(m_steps.size()));
}

bool mVPlanGapSolver::ClearSteps()
{
    // Fits the entries to the stage's step count and then marks everything stale; the pairs
    // themselves remain.
    SynchronizeStepCount();
    Reset();
    return true;
}

// Marks the tooth's pairs in the steps from first up to but not including last. Both ends are cut
// to the existing steps, so callers may pass a stage count that m_steps has not caught up with.
void mVPlanGapSolver::MarkStale(const mVTooth* tooth, int first, int last)
{
    first = std::max(first, 0);
    last = std::min(last, static_cast<int>(m_steps.size()));
    for (int s = first; s < last; ++s)
        for (Candidate& c : m_steps[static_cast<size_t>(s)].candidates)
            if (c.IsMatch(s, tooth))
                c.SetNeedUpdate(true);
}

bool mVPlanGapSolver::InsertStep(int step, const mVTooth* tooth)
{
    SynchronizeStepCount();
    const mVToothStep* key = m_stage ? m_stage->GetPrevKeyStep(tooth, step + 1) : nullptr;
    if (!key)
        return false;
    // The key step found keeps its records and every step after it becomes stale. When none is
    // found, nothing is marked and the result is false.
    MarkStale(tooth, key->GetStep() + 1, static_cast<int>(m_steps.size()));
    return true;
}

bool mVPlanGapSolver::DeleteStep(int step, const mVTooth* tooth)
{
    SynchronizeStepCount();
    const mVToothStep* key = m_stage ? m_stage->GetPrevKeyStep(tooth, step) : nullptr;
    // Without an earlier key step every step may have changed.
    MarkStale(tooth, key ? key->GetStep() + 1 : 0, static_cast<int>(m_steps.size()));
    return true;
}

bool mVPlanGapSolver::MoveStep(int step, const mVTooth* tooth)
{
    SynchronizeStepCount();
    const mVToothStep* key = m_stage ? m_stage->GetPrevKeyStep(tooth, step) : nullptr;
    MarkStale(tooth, key ? key->GetStep() + 1 : 1, static_cast<int>(m_steps.size()));
    return true;
}

bool mVPlanGapSolver::ModifyStep(int step, const mVTooth* tooth)
{
    if (!m_stage)
        return true;
    const mVToothStep* prev = m_stage->GetPrevKeyStep(tooth, step);
    const mVToothStep* next = m_stage->GetNextKeyStep(tooth, step);
    // The stale range lies strictly between the neighbouring key steps: with keys found at 4 and
    // 9, steps 5 to 8 are marked. Where a key is missing the range reaches the first or the last
    // step.
    const int first = prev ? prev->GetStep() + 1 : 0;
    const int last = next ? next->GetStep() : m_stage->GetStepCount();
    MarkStale(tooth, first, last);
    return true;
}

// Removes the tooth's pairs from every step and joins the two teeth that now stand next to each
// other. A tooth that is not in its jaw's list changes nothing.
void mVPlanGapSolver::ExtractTooth(mVTooth* tooth)
{
    if (!tooth)
        return;
    std::vector<mVTooth*>& jaw = tooth->IsUpper() ? m_upper : m_lower;
    const int at = IndexOf(jaw, tooth);
    if (at < 0)
        return;
    // Fitting to a stage without steps would throw away all pair lists, and entries added after
    // that would be empty, so it is left out then.
    if (StageStepCount() > 0)
        SynchronizeStepCount();
    if (!m_steps.empty())
    {
        std::vector<size_t> drop;
        // Indices found in the first step serve for all steps, as the lists run in the same order.
        // They are erased from the highest down, because each erase shifts the ones behind it.
        const std::vector<Candidate>& first = m_steps.front().candidates;
        for (size_t i = 0; i < first.size(); ++i)
            if (first[i].IsMatch(0, tooth))
                drop.push_back(i);
        for (StepCandidate& entry : m_steps)
            for (size_t k = drop.size(); k-- > 0;)
                if (drop[k] < entry.candidates.size())
                    entry.candidates.erase(entry.candidates.begin() +
                                           static_cast<std::ptrdiff_t>(drop[k]));
    }
    // Neighbours are looked up before the erase shifts the positions. Taking 14 from between 13
    // and 15 adds the pair 13-15 to each step; a tooth at the end of the jaw adds none.
    mVTooth* before = at > 0 ? jaw[static_cast<size_t>(at - 1)] : nullptr;
    mVTooth* after =
        at + 1 < static_cast<int>(jaw.size()) ? jaw[static_cast<size_t>(at + 1)] : nullptr;
    jaw.erase(jaw.begin() + at);
    if (before && after)
        for (size_t s = 0; s < m_steps.size(); ++s)
            m_steps[s].candidates.emplace_back(static_cast<int>(s), before, after);
}

// Undoes ExtractTooth: the tooth returns to its place in the arch, the pair that bridged it goes,
// and its own pairs are added to each step. A tooth already listed is ignored, which avoids double
// pairs.
void mVPlanGapSolver::RecoverExtractedTooth(mVTooth* tooth)
{
    if (!tooth)
        return;
    std::vector<mVTooth*>& jaw = tooth->IsUpper() ? m_upper : m_lower;
    const std::vector<mVTooth*>& other = tooth->IsUpper() ? m_lower : m_upper;
    if (IndexOf(jaw, tooth) >= 0)
        return;
    jaw.push_back(tooth);
    mVPlan::SortArchOrder(jaw);
    const int at = IndexOf(jaw, tooth);
    mVTooth* before = at > 0 ? jaw[static_cast<size_t>(at - 1)] : nullptr;
    mVTooth* after =
        at + 1 < static_cast<int>(jaw.size()) ? jaw[static_cast<size_t>(at + 1)] : nullptr;
    // New steps are added before the lists change, so they receive the same edits as the old ones.
    SynchronizeStepCount();
    // The teeth on both sides are no longer neighbours. Their pair is looked up in the first step
    // and erased at that index in every step.
    if (before && after && !m_steps.empty())
    {
        const std::vector<Candidate>& first = m_steps.front().candidates;
        const auto found =
            std::find_if(first.begin(), first.end(),
                         [&](const Candidate& c) { return c.IsMatch(before, after); });
        if (found != first.end())
        {
            const size_t index = static_cast<size_t>(found - first.begin());
            for (StepCandidate& entry : m_steps)
                if (index < entry.candidates.size())
                    entry.candidates.erase(entry.candidates.begin() +
                                           static_cast<std::ptrdiff_t>(index));
        }
    }
    for (size_t s = 0; s < m_steps.size(); ++s)
    {
        std::vector<Candidate>& list = m_steps[s].candidates;
        const int step = static_cast<int>(s);
        if (before)
            list.emplace_back(step, tooth, before);
        if (after)
            list.emplace_back(step, tooth, after);
        for (mVTooth* o : other)
            list.emplace_back(step, tooth, o);
    }
}

void mVPlanGapSolver::GetStepResult(int step, bool adjacent, std::vector<mVGapInfo*>& out)
{
    CollectResults(
        step, [adjacent](const Candidate& c) { return c.IsAdjacent() == adjacent; }, out);
}

void mVPlanGapSolver::GetStepResult(int step, const mVTooth* tooth, std::vector<mVGapInfo*>& out)
{
    CollectResults(
        step, [tooth, step](const Candidate& c) { return c.IsMatch(step, tooth); }, out);
}

// Measures the selected pairs that are stale, then appends the records of all selected pairs to
// out without clearing it. The pointers belong to the candidates and last until the pair is
// measured again or removed.
template <typename Select>
void mVPlanGapSolver::CollectResults(int step, Select select, std::vector<mVGapInfo*>& out)
{
    // Both limits are needed because edits to the stage can leave m_steps longer or shorter than
    // its step count until the next synchronization.
    if (step < 0 || step >= StageStepCount() || step >= static_cast<int>(m_steps.size()))
        return;
    std::vector<Candidate>& list = m_steps[static_cast<size_t>(step)].candidates;
    std::vector<Candidate*> stale;
    for (Candidate& c : list)
        if (select(c) && c.IsNeedUpdate())
            stale.push_back(&c);
    UpdateAll(step, stale);
    for (Candidate& c : list)
        if (select(c))
            if (mVGapInfo* gap = c.GetGapInfo())
                out.push_back(gap);
}

void mVPlanGapSolver::UpdateAll(int step, const std::vector<Candidate*>& stale)
{
    if (stale.empty())
        return;
    // Every tooth takes one place for the whole step, set before any pair is measured.
    std::map<const mVTooth*, size_t> placed;
    std::vector<mVOBBTree*> trees;
    auto place = [&](mVTooth* tooth)
    {
        const auto found = placed.find(tooth);
        // A tooth that occurs in many pairs is placed once and shares one index, which is what
        // lets the busy list recognise a common tree.
        if (found != placed.end())
            return found->second;
        trees.push_back(PlaceTree(tooth, step, *m_stage));
        return placed[tooth] = trees.size() - 1;
    };
    std::vector<PairQueue::Job> jobs;
    for (Candidate* c : stale)
    {
        const size_t a = place(c->GetToothA());
        const size_t b = place(c->GetToothB());
        // A pair with a missing tree is settled at once with no record and never enters the queue.
        if (trees[a] && trees[b])
            jobs.push_back({c, trees[a], trees[b], a, b, c->IsAdjacent(), nullptr, {}});
        else
            c->SetResult(nullptr);
    }
    PairQueue queue(std::move(jobs), trees.size());
    // The calling thread works too, so one is taken off: 8 cores and 3 jobs make 2 helpers.
    // Without jobs the result is -1, which is raised to 0 below.
    const int helpers =
        std::min(mVMultiThread::UsableCores(), static_cast<int>(queue.Jobs().size())) - 1;
    try
    {
        mVMultiThread group(
            std::max(helpers, 0),
            [](mVMultiThread* g, int, void* data)
            {
                static_cast<PairQueue*>(data)->Work();
                g->FinishOne();
            },
            &queue);
        queue.Work();
        group.Start();
    }
    catch (const std::system_error&)
    {
        // Fewer threads than asked for: this one finishes what is left.
        queue.Work();
    }
    // A failure is thrown before any result is handed over, so all queued pairs stay stale and are
    // measured again at the next request.
    queue.RethrowError();
    for (PairQueue::Job& j : queue.Jobs())
        j.candidate->SetResult(std::move(j.gap));
}

int mVPlanGapSolver::StageStepCount() const
{
    return m_stage ? m_stage->GetStepCount() : 0;
}

bool mVPlanGapSolver::SynchronizeStepCount()
{
    // Returns whether the number of entries changed. Surplus entries are cut from the end; missing
    // ones are made from the first step's pairs, so 10 entries and 12 steps add entries 10 and 11.
    const size_t n = static_cast<size_t>(StageStepCount());
    const size_t c = m_steps.size();
    if (n == c)
        return false;
    if (n < c)
    {
        m_steps.resize(n);
        return true;
    }
    // Before Initialize there is no entry to repeat: the new entries stay empty.
    const StepCandidate pattern = c > 0 ? m_steps.front() : StepCandidate();
    for (size_t s = c; s < n; ++s)
    {
        StepCandidate entry = pattern;
        for (Candidate& cand : entry.candidates)
        {
            // The copied pair still carries the first step's record, number and mark, and all
            // three must be replaced for it to be measured at its own step.
            cand.Clear();
            cand.SetStep(static_cast<int>(s));
            cand.SetNeedUpdate(true);
        }
        m_steps.push_back(std::move(entry));
    }
    return true;
}
