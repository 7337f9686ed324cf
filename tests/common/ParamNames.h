#pragma once
// Case names of parameterised suites, so that ctest and a failing case show a readable name
// instead of the parameter's bytes.

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace test_common
{
// Names each case by its row's `name` field.
struct ByName
{
    template <typename T> std::string operator()(const ::testing::TestParamInfo<T>& info) const
    {
        return std::string(info.param.name);
    }
};

// A number as a name part: "minus" for the sign, 'p' for the point, 'e' kept (2.2 -> "2p2",
// -0.45 -> "minus0p45", 1e-05 -> "1eminus05").
inline std::string NumberName(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    std::string out;
    for (const char* c = text; *c; ++c)
        out += *c == '-' ? std::string("minus") : *c == '.' ? std::string("p") : std::string(1, *c);
    return out;
}

// Names each case of a numeric suite by its value.
struct ByNumber
{
    template <typename T> std::string operator()(const ::testing::TestParamInfo<T>& info) const
    {
        return NumberName(static_cast<double>(info.param));
    }
};
} // namespace test_common
