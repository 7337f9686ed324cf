/*
 * Keeps a registry of the operations the user is waiting for and lets the user give them up
 * together. Each UserWait enters itself on construction and leaves on destruction; GiveUp marks
 * the entries and calls off requests through mVHttpPolicy, and the end of the last marked wait
 * resumes them. Observers are told after each of these changes. CallOff and Resume bypass the
 * registry and act on the policy directly.
 */
#include "framework/mVCallOff.h"

#include "framework/src/mVHttpPolicy.h"

#include <QObject>
#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

// The switches of this library's copy of the request helper, which its server client and
// photo pool use.
namespace mVCallOff
{
namespace
{
// Identified by the address of its UserWait; a firm entry blocks giving up for all waits under
// way.
struct Entry
{
    const UserWait* wait;
    QString what;
    bool firm;
    bool givenUp;
};

struct UserWaits
{
    std::vector<Entry> underWay; // the latest last
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> observers;
};

UserWaits& Registry()
{
    static UserWaits waits;
    return waits;
}

bool AnyGivenUp(const std::vector<Entry>& entries)
{
    return std::any_of(entries.begin(), entries.end(),
                       [](const Entry& entry) { return entry.givenUp; });
}

void Tell()
{
    // A call may add observers of its own.
    const auto observers = Registry().observers;
    for (const auto& [context, call] : observers)
        if (context)
            call();
}
} // namespace

void CallOff()
{
    mVHttpPolicy::CallOff();
}

void Resume()
{
    mVHttpPolicy::ResumeCalls();
}

bool IsCalledOff()
{
    return mVHttpPolicy::CalledOff();
}

UserWait::UserWait(const QString& what, Kind kind)
{
    std::vector<Entry>& underWay = Registry().underWay;
    // A wait begun inside one given up is given up with it.
    underWay.push_back({this, what, kind == Kind::Firm, AnyGivenUp(underWay)});
    Tell();
}

UserWait::~UserWait()
{
    std::vector<Entry>& underWay = Registry().underWay;
    const auto entry = std::find_if(underWay.begin(), underWay.end(),
                                    [this](const Entry& e) { return e.wait == this; });
    // Read before the erase, which invalidates the iterator.
    const bool givenUp = entry->givenUp;
    underWay.erase(entry);
    // With an outer wait given up and an inner one begun inside it, the inner end finds the outer
    // still marked and resumes nothing; the outer end then resumes.
    if (givenUp && !AnyGivenUp(underWay))
        mVHttpPolicy::ResumeAfterUser();
    Tell();
}

bool UserWait::IsGivenUp() const
{
    const std::vector<Entry>& underWay = Registry().underWay;
    return std::any_of(underWay.begin(), underWay.end(),
                       [this](const Entry& e) { return e.wait == this && e.givenUp; });
}

bool MayGiveUp()
{
    const std::vector<Entry>& underWay = Registry().underWay;
    return !underWay.empty() && std::none_of(underWay.begin(), underWay.end(),
                                             [](const Entry& entry) { return entry.firm; });
}

void GiveUp()
{
    // Does nothing when no wait is under way or one of them is firm.
    if (!MayGiveUp())
        return;
    std::vector<Entry>& underWay = Registry().underWay;
    for (Entry& entry : underWay)
        entry.givenUp = true;
    mVHttpPolicy::CallOffByUser();
    Tell();
}

QString LatestWait()
{
    const std::vector<Entry>& underWay = Registry().underWay;
    return underWay.empty() ? QString() : underWay.back().what;
}

void OnUserWaitsChanged(QObject* context, std::function<void()> call)
{
    auto& observers = Registry().observers;
    // Calls of contexts that are gone go first.
    observers.erase(std::remove_if(observers.begin(), observers.end(),
                                   [](const auto& observer) { return !observer.first; }),
                    observers.end());
    // A null context counts as gone: its call never runs and is dropped at the next registration.
    observers.emplace_back(context, std::move(call));
}
} // namespace mVCallOff
