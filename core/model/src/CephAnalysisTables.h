#pragma once
// The items of the nine cephalometric analyses, in the order each analysis lists them.

#include "core/model/mVCephMeasure.h"

#include <vector>

namespace CephAnalysisTables
{
// The items of the analysis after the ruler item, all invalid; empty for a mode outside 0 to 8.
std::vector<mVCephItem> Items(int mode);
} // namespace CephAnalysisTables
