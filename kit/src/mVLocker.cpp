#include "kit/mVLocker.h"

#include <system_error>

mVLocker::~mVLocker()
{
    if (IsLocked())
        m_mutex.unlock();
}

void mVLocker::Lock()
{
    if (m_owner.load() == std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur),
                                "mVLocker::Lock");
    m_mutex.lock();
    m_owner.store(std::this_thread::get_id());
}

void mVLocker::UnLock()
{
    // Only the holder may release: anything else would unlock a mutex it does not own.
    if (m_owner.load() != std::this_thread::get_id())
        throw std::system_error(std::make_error_code(std::errc::operation_not_permitted),
                                "mVLocker::UnLock");
    m_owner.store(std::thread::id());
    m_mutex.unlock();
}
