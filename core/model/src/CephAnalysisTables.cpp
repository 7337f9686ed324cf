/*
 * Returns, for one analysis mode, a fresh list of measurement items, each with its number, kind,
 * bounds and inputs. A single switch builds the list by value, so a caller may change its copy
 * without touching another's, and no state or call order is involved. The kind decides how many
 * inputs a row needs and what they refer to, so kind and input list have to be edited together.
 * Item numbers recur across analyses, at times with other bounds or tags, so a number identifies a
 * definition only together with its mode.
 */
#include "core/model/src/CephAnalysisTables.h"

namespace CephAnalysisTables
{
namespace
{
// Takes two landmark tags; the Jarabak table alone uses it.
constexpr MeasureType kDist = MeasureDistance;
// Takes three landmark tags; angles given by four or six tags use kLineAngle instead.
constexpr MeasureType kAngle = MeasureAngle;
// Its two inputs are numbers of items in the same analysis, not landmarks, and its bounds are
// plain fractions such as 0.59 to 0.63.
constexpr MeasureType kRatio = MeasureRatio;
constexpr MeasureType kSum = MeasureSum;
// A bound may be negative, as in item 66 (-3 to 1), so the sign of the value matters.
constexpr MeasureType kAlong = MeasureAlongLine;
// Has four tags per row like kAlong; the WestChina table alone uses it.
constexpr MeasureType kAcross = MeasureAcrossLine;
constexpr MeasureType kToLine = MeasurePointToLine;
// Takes four or six tags and, unlike kRatio, has bounds on a percent scale: 62 to 70 in item 33
// against 0.59 to 0.63 in item 13.
constexpr MeasureType kLenRatio = MeasureLengthRatio;
// Takes four tags or, in items 22, 57 and 58, six.
constexpr MeasureType kLineAngle = MeasureLineAngle;
} // namespace

// Columns: item name, kind, low, high, landmark tags (or item names for ratios and sums).
// A high bound below the low one marks a range open upwards. Some bounds are the exact
// doubles earlier releases stored (e.g. 0.7000000000000002), so range checks at the edges
// keep their results. Item 54 lists three landmarks for a kind that uses four: it never
// computes, as in every release so far.
std::vector<mVCephItem> Items(int mode)
{
    // One item per line, as the analyses list them.
    // clang-format off
    switch (mode)
    {
    // Item 6 sums items 1 to 3, and its range is centred on the sum of their midpoints: 123 + 143
    // + 130 = 396, within 390 to 402. A change to one of those three ranges therefore affects item
    // 6 too. Items 13 to 15 take their inputs from distances listed above them. Items 14 and 15
    // have the high bound -1, below their low bounds 1 and 0.75, so they have no upper limit.
    case mVCephMeasure::Jarabak:
        return {
            {1, kAngle, 118.0, 128.0, {21, 22, 23}},
            {2, kAngle, 137.0, 149.0, {22, 23, 24}},
            {3, kAngle, 123.0, 137.0, {23, 24, 25}},
            {4, kAngle, 52.0, 55.0, {23, 24, 21}},
            {5, kAngle, 70.0, 75.0, {21, 24, 25}},
            {6, kSum, 390.0, 402.0, {1, 2, 3}},
            {7, kDist, 68.0, 74.0, {21, 22}},
            {8, kDist, 29.0, 35.0, {22, 23}},
            {9, kDist, 39.0, 49.0, {23, 24}},
            {10, kDist, 66.0, 76.0, {24, 25}},
            {12, kDist, 72.5, 82.5, {22, 24}},
            {11, kDist, 116.5, 126.5, {21, 25}},
            {13, kRatio, 0.59, 0.63, {12, 11}},
            {14, kRatio, 1.0, -1.0, {7, 10}},
            {15, kRatio, 0.75, -1.0, {8, 9}},
        };
    // The single row repeats item 1 of Jarabak, bounds and tags included.
    case mVCephMeasure::Ricketts:
        return {
            {1, kAngle, 118.0, 128.0, {21, 22, 23}},
        };
    // The rows are not sorted by number, so an item has to be found by its number, not its
    // position: item 18 comes first and item 16 far down. Item 50 differs from its namesake in
    // Downs, PKU and SHNH: tags 43 and 48 with 86 to 92 here, tags 21 and 16 with 81.7 to 89.1
    // there. Items 33 and 34 share their last four tags, so only the first pair tells them apart.
    case mVCephMeasure::WestChina:
        return {
            {18, kAngle, 0.7000000000000002, 4.7, {31, 21, 36}},
            {31, kAcross, 58.0, 64.0, {29, 25, 13, 14}},
            {34, kLenRatio, 51.0, 55.0, {29, 25, 21, 25, 13, 14}},
            {19, kAlong, 42.0, 48.0, {28, 31, 13, 14}},
            {33, kLenRatio, 62.0, 70.0, {22, 24, 21, 25, 13, 14}},
            {50, kLineAngle, 86.0, 92.0, {14, 13, 43, 48}},
            {27, kLineAngle, 24.0, 32.0, {13, 14, 38, 25}},
            {41, kLineAngle, 50.0, 64.0, {34, 35, 14, 13}},
            {24, kAlong, 52.0, 60.0, {24, 39, 24, 23}},
            {23, kAlong, 69.0, 77.0, {24, 16, 25, 38}},
            {46, kToLine, 31.0, 35.0, {42, 25, 38}},
            {43, kToLine, 2.6999999999999997, 6.5, {34, 31, 16}},
            {45, kToLine, 38.0, 42.0, {34, 25, 38}},
            {40, kToLine, 4.6, 8.8, {34, 21, 36}},
            {39, kLineAngle, 24.5, 36.1, {34, 35, 21, 36}},
            {47, kToLine, 1.0, 5.0, {47, 44, 48}},
            {26, kLineAngle, 29.0, 37.0, {22, 21, 38, 25}},
            {51, kAngle, 163.0, 171.0, {43, 45, 48}},
            {30, kAcross, 50.0, 56.0, {21, 29, 13, 14}},
            {29, kLineAngle, 85.0, 91.0, {21, 26, 27, 37}},
            {22, kLineAngle, 15.0, 23.0, {22, 21, 41, 42, 32, 34}},
            {25, kAlong, 14.0, 20.0, {40, 22, 13, 14}},
            {21, kLineAngle, 1.0, 7.0, {30, 29, 13, 14}},
            {52, kLineAngle, 17.0, 25.0, {13, 14, 24, 37}},
            {53, kAlong, 13.0, 19.0, {28, 41, 13, 14}},
            {28, kLineAngle, 61.0, 67.0, {22, 37, 13, 14}},
            {32, kAcross, 70.0, 80.0, {22, 24, 13, 14}},
            {16, kAngle, 78.8, 86.8, {22, 21, 31}},
            {17, kAngle, 76.19999999999999, 84.0, {22, 21, 36}},
            {20, kAlong, 16.0, 20.0, {28, 22, 13, 14}},
            {54, kAlong, 20.0, 24.0, {41, 30, 29}},
            {42, kToLine, 5.0, 9.4, {32, 31, 16}},
            {35, kLineAngle, 117.5, 133.3, {32, 33, 34, 35}},
            {37, kLineAngle, 17.1, 28.5, {32, 33, 31, 21}},
            {38, kToLine, 2.6999999999999997, 7.5, {32, 21, 31}},
            {44, kToLine, 26.0, 30.0, {32, 29, 30}},
            {36, kLineAngle, 99.4, 112.0, {33, 32, 21, 22}},
            {48, kToLine, 0.0, 4.0, {46, 44, 48}},
            {49, kLineAngle, 66.0, 76.0, {47, 48, 14, 13}},
        };
    // Item 56 has two negative bounds and is still a closed range, because -1.7 lies above -7.3;
    // the order of the bounds marks an open range, not their sign.
    case mVCephMeasure::Downs:
        return {
            {56, kLineAngle, -7.3, -1.7000000000000002, {31, 36, 21, 16}},
            {27, kLineAngle, 24.0, 32.0, {13, 14, 38, 25}},
            {59, kLineAngle, 84.6, 98.6, {25, 38, 35, 34}},
            {58, kLineAngle, 105.6, 117.6, {34, 35, 41, 42, 32, 34}},
            {55, kLineAngle, 1.5999999999999996, 10.4, {31, 21, 16, 31}},
            {50, kLineAngle, 81.7, 89.10000000000001, {14, 13, 21, 16}},
            {57, kLineAngle, 8.0, 16.8, {13, 14, 41, 42, 32, 34}},
            {28, kLineAngle, 61.0, 67.0, {22, 37, 13, 14}},
            {42, kToLine, 5.0, 9.4, {32, 31, 16}},
            {35, kLineAngle, 117.5, 133.3, {32, 33, 34, 35}},
        };
    // Items 16, 17 and 18 belong together: the midpoints 82.8 and 80.1 of the first two differ by
    // 2.7, which is the midpoint of item 18's range, and item 18 joins their end tags 31 and 36
    // through the shared tag 21.
    case mVCephMeasure::Steiner:
        return {
            {16, kAngle, 78.8, 86.8, {22, 21, 31}},
            {17, kAngle, 76.19999999999999, 84.0, {22, 21, 36}},
            {18, kAngle, 0.7000000000000002, 4.7, {31, 21, 36}},
            {60, kToLine, -0.5, 2.5, {16, 21, 36}},
            {35, kLineAngle, 117.5, 133.3, {32, 33, 34, 35}},
            {38, kToLine, 2.6999999999999997, 7.5, {32, 21, 31}},
            {37, kLineAngle, 17.1, 28.5, {32, 33, 31, 21}},
            {40, kToLine, 4.6, 8.8, {34, 21, 36}},
            {39, kLineAngle, 24.5, 36.1, {34, 35, 21, 36}},
            {22, kLineAngle, 15.0, 23.0, {22, 21, 41, 42, 32, 34}},
            {26, kLineAngle, 29.0, 37.0, {22, 21, 38, 25}},
            {62, kAlong, 46.800000000000004, 57.6, {22, 16, 22, 21}},
            {61, kAlong, 17.599999999999998, 22.8, {22, 39, 22, 21}},
        };
    // The rows combine three tag pairs two at a time: 13-14 with 24-25, 25-24 with 35-34, and
    // 34-35 with 14-13. The order inside a pair changes between rows, so it has to be kept when a
    // row is copied. Item 65 has the tags and bounds of item 41 in WestChina under another number.
    case mVCephMeasure::Tweed:
        return {
            {63, kLineAngle, 24.0, 32.0, {13, 14, 24, 25}},
            {64, kLineAngle, 84.6, 98.6, {25, 24, 35, 34}},
            {65, kLineAngle, 50.0, 64.0, {34, 35, 14, 13}},
        };
    // SHNH repeats this row unchanged, so an edit here concerns that copy as well.
    case mVCephMeasure::Wits:
        return {
            {66, kAlong, -3.0, 1.0, {31, 36, 41, 32}},
        };
    // Each row also stands, with the same bounds and tags, in the WestChina, Downs or Steiner
    // table; for item 50, where WestChina and Downs differ, this table follows Downs.
    case mVCephMeasure::PKU:
        return {
            {18, kAngle, 0.7000000000000002, 4.7, {31, 21, 36}},
            {27, kLineAngle, 24.0, 32.0, {13, 14, 38, 25}},
            {59, kLineAngle, 84.6, 98.6, {25, 38, 35, 34}},
            {40, kToLine, 4.6, 8.8, {34, 21, 36}},
            {39, kLineAngle, 24.5, 36.1, {34, 35, 21, 36}},
            {26, kLineAngle, 29.0, 37.0, {22, 21, 38, 25}},
            {55, kLineAngle, 1.5999999999999996, 10.4, {31, 21, 16, 31}},
            {50, kLineAngle, 81.7, 89.10000000000001, {14, 13, 21, 16}},
            {60, kToLine, -0.5, 2.5, {16, 21, 36}},
            {28, kLineAngle, 61.0, 67.0, {22, 37, 13, 14}},
            {16, kAngle, 78.8, 86.8, {22, 21, 31}},
            {17, kAngle, 76.19999999999999, 84.0, {22, 21, 36}},
            {35, kLineAngle, 117.5, 133.3, {32, 33, 34, 35}},
            {38, kToLine, 2.6999999999999997, 7.5, {32, 21, 31}},
            {37, kLineAngle, 17.1, 28.5, {32, 33, 31, 21}},
            {36, kLineAngle, 99.4, 112.0, {33, 32, 21, 22}},
        };
    // Item 63 keeps Tweed's tags but has the range 29 to 37 rather than 24 to 32, while item 64 is
    // the same as Tweed's. Items 67 and 68 occur in this table alone.
    case mVCephMeasure::SHNH:
        return {
            {16, kAngle, 78.8, 86.8, {22, 21, 31}},
            {17, kAngle, 76.19999999999999, 84.0, {22, 21, 36}},
            {18, kAngle, 0.7000000000000002, 4.7, {31, 21, 36}},
            {23, kAlong, 69.0, 77.0, {24, 16, 25, 38}},
            {26, kLineAngle, 29.0, 37.0, {22, 21, 38, 25}},
            {63, kLineAngle, 29.0, 37.0, {13, 14, 24, 25}},
            {28, kLineAngle, 61.0, 67.0, {22, 37, 13, 14}},
            {33, kLenRatio, 62.0, 70.0, {22, 24, 21, 25, 13, 14}},
            {34, kLenRatio, 51.0, 55.0, {29, 25, 21, 25, 13, 14}},
            {35, kLineAngle, 117.5, 133.3, {32, 33, 34, 35}},
            {36, kLineAngle, 99.4, 112.0, {33, 32, 21, 22}},
            {37, kLineAngle, 17.1, 28.5, {32, 33, 31, 21}},
            {40, kToLine, 4.6, 8.8, {34, 21, 36}},
            {39, kLineAngle, 24.5, 36.1, {34, 35, 21, 36}},
            {41, kLineAngle, 50.0, 64.0, {34, 35, 14, 13}},
            {44, kToLine, 26.0, 30.0, {32, 29, 30}},
            {45, kToLine, 38.0, 42.0, {34, 25, 38}},
            {47, kToLine, 1.0, 5.0, {47, 44, 48}},
            {48, kToLine, 0.0, 4.0, {46, 44, 48}},
            {50, kLineAngle, 81.7, 89.10000000000001, {14, 13, 21, 16}},
            {51, kAngle, 163.0, 171.0, {43, 45, 48}},
            {60, kToLine, -0.5, 2.5, {16, 21, 36}},
            {66, kAlong, -3.0, 1.0, {31, 36, 41, 32}},
            {55, kLineAngle, 1.5999999999999996, 10.4, {31, 21, 16, 31}},
            {57, kLineAngle, 8.0, 16.8, {13, 14, 41, 42, 32, 34}},
            {64, kLineAngle, 84.6, 98.6, {25, 24, 35, 34}},
            {67, kLineAngle, 86.0, 92.0, {13, 14, 31, 21}},
            {68, kLenRatio, 90.0, 100.0, {22, 21, 25, 24}},
            {54, kAlong, 20.0, 24.0, {41, 30, 29}},
            {38, kToLine, 2.6999999999999997, 7.5, {32, 21, 31}},
        };
    // An unknown mode yields an empty list rather than an error, so a loop over the result simply
    // does nothing.
    default:
        return {};
    }
    // clang-format on
}
} // namespace CephAnalysisTables
