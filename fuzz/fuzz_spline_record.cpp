// The spline curve record; a curve read whole is evaluated across its knot range.
#include "FuzzSupport.h"
#include "math/mVPoint.h"
#include "math/mVSplineCurve.h"

#include <sstream>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::istringstream in(FuzzBytes(data, size));
    mVSplineCurve curve;
    curve.Read(in);
    if (!in || curve.KnotVec().empty())
        return 0;
    const double first = curve.KnotVec().front();
    const double last = curve.KnotVec().back();
    for (int i = 0; i <= 4; ++i)
        curve.Evaluate(first + (last - first) * i / 4.0);
    return 0;
}
