/*
 * Looks up int pairs from either side through two maps, one per direction; a miss returns Absent.
 */
#include "kit/mVTwoWayMap.h"

bool mVTwoWayMap::Add(int key, int value)
{
    // Both sides are tested before either insert, so a refused pair changes neither map.
    if (m_forward.count(key) != 0 || m_backward.count(value) != 0)
        return false;
    m_forward.emplace(key, value);
    m_backward.emplace(value, key);
    return true;
}

// On an empty object, the pairs 1-5 and 2-5 give two forward entries but one backward, 5 to 1, so
// the result is false although the pairs stay stored.
bool mVTwoWayMap::Add(const std::map<int, int>& pairs)
{
    m_forward = pairs;
    for (const auto& [key, value] : m_forward)
        m_backward.emplace(value, key); // keeps an existing entry
    return m_forward.size() == m_backward.size();
}

int mVTwoWayMap::GetValue(int key) const
{
    const auto it = m_forward.find(key);
    return it == m_forward.end() ? Absent : it->second;
}

int mVTwoWayMap::GetKey(int value) const
{
    const auto it = m_backward.find(value);
    return it == m_backward.end() ? Absent : it->second;
}
