/*
 * Keeps the attachments of one tooth ordered by start step. m_attaches owns them and m_view lists
 * the same objects as plain pointers at the same indices, so every change has to touch both
 * vectors alike. InsertAttach sets the order, and copying and reading go through it; GetNextAttach
 * relies on it.
 */
#include "core/model/mVToothAttach.h"

#include "core/model/mVAttach.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <istream>
#include <ostream>

namespace
{
// An attachment record holds at least its entity head: state, id and box.
constexpr int64_t kAttachBytes = 2 * 4 + 6 * 8;
} // namespace

mVToothAttach::mVToothAttach() = default;

// Attachments are cloned, while the tooth is shared with the source.
mVToothAttach::mVToothAttach(const mVToothAttach& other) : m_tooth(other.m_tooth)
{
    for (const auto& attach : other.m_attaches)
        InsertAttach(new mVAttach(*attach));
}

mVToothAttach& mVToothAttach::operator=(const mVToothAttach& other)
{
    if (this != &other)
    {
        // The clones are built before anything here changes, so an exception while copying leaves
        // this object as it was.
        mVToothAttach copy(other);
        m_attaches.swap(copy.m_attaches);
        m_view.swap(copy.m_view);
        m_tooth = other.m_tooth;
    }
    return *this;
}

mVToothAttach::~mVToothAttach() = default;

// Takes ownership of the pointer; null is ignored. The new entry goes before the first one with a
// later start, so equal starts keep their order of insertion: adding 5 to starts 2, 5, 8 puts it
// at index 2.
void mVToothAttach::InsertAttach(mVAttach* attach)
{
    if (!attach)
        return;
    const auto later = std::find_if(m_view.begin(), m_view.end(),
                                    [attach](const mVAttach* a)
                                    { return a->GetStartStep() > attach->GetStartStep(); });
    const auto at = later - m_view.begin();
    m_view.insert(later, attach);
    m_attaches.insert(m_attaches.begin() + at, std::unique_ptr<mVAttach>(attach));
}

bool mVToothAttach::DeleteAttach(mVAttach* attach)
{
    const auto at = std::find(m_view.begin(), m_view.end(), attach);
    if (attach == nullptr || at == m_view.end())
        return false;
    // Destroys the attachment, so the caller's pointer is dead afterwards. The index is taken from
    // m_view before that entry is erased.
    m_attaches.erase(m_attaches.begin() + (at - m_view.begin()));
    m_view.erase(at);
    return true;
}

mVAttach* mVToothAttach::GetNextAttach(int step) const
{
    // With the list in order, the first start beyond the step is also the nearest; a start equal
    // to the step does not count.
    for (mVAttach* attach : m_view)
        if (attach->GetStartStep() > step)
            return attach;
    return nullptr;
}

void mVToothAttach::Write(std::ostream& out, int32_t tag) const
{
    mVStreamIO::Write(out, int32_t(m_tooth ? m_tooth->GetFDI() : -1));
    mVStreamIO::Write(out, int32_t(m_attaches.size()));
    for (const auto& attach : m_attaches)
        attach->Write(out, tag);
}

bool mVToothAttach::Read(std::istream& in, int32_t tag, mVModel* model)
{
    int32_t fdi = 0, count = 0;
    if (!mVStreamIO::Read(in, fdi))
        return true;
    m_tooth = model ? model->GetTooth(fdi) : nullptr;
    if (!mVStreamIO::Read(in, count) ||
        !mVStreamIO::CountFits(in, count, kAttachBytes, "tooth attachments"))
        return true;
    for (int32_t i = 0; i < count && in; ++i)
    {
        auto attach = std::make_unique<mVAttach>();
        if (!attach->Read(in, tag, model))
            return false;
        InsertAttach(attach.release());
    }
    return true;
}
