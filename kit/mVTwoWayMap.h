#pragma once
// A one-to-one map between ints that answers in both directions.

#include "kit/mVKitExport.h"

#include <climits>
#include <map>

class MV_KIT_EXPORT mVTwoWayMap
{
public:
    // The answer of both lookups for an absent entry; not usable as a key or value.
    static constexpr int Absent = INT_MAX;

    // False, and nothing changes, when key or value is already mapped.
    bool Add(int key, int value);
    // Replaces the forward map by pairs and adds value -> key backwards for every value not
    // yet mapped there (the smallest key wins among equal values; old backward entries stay).
    // True when both directions then hold as many entries.
    bool Add(const std::map<int, int>& pairs);
    int GetValue(int key) const;
    int GetKey(int value) const;

private:
    std::map<int, int> m_forward;
    std::map<int, int> m_backward;
};
