/*
 * Checks how a cephalometric measure turns placed landmarks into item values, for nine analyses
 * and for small hand-made cases. A test selects an analysis with PrepareCandidate, gives the image
 * rectangle, adds landmarks as fractions of the image, calls Compute and reads the items back. The
 * parameterized tests run once per analysis against tables of definitions and expected values; the
 * single tests fix the ruler's scale, recomputation, missing or degenerate landmarks, copying and
 * the segments to draw. The result list begins with the ruler, so table row i belongs to result i
 * + 1.
 */
#include "core/model/mVCephMeasure.h"

#include "core/model/mVDescriptor.h"
#include "kit/mVRect.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace
{
constexpr MeasureType kDist = MeasureDistance;
// Three landmarks with the vertex in the middle: {21, 22, 23} is the angle at 22 between the
// directions to 21 and 23.
constexpr MeasureType kAngle = MeasureAngle;
// Two item names, numerator first. Jarabak 13 is {12, 11}, so 155.329 / 126.749 = 1.2255.
constexpr MeasureType kRatio = MeasureRatio;
// The values of the named items added up: Jarabak 6 is 65.43 + 78.51 + 83.95 = 227.89.
constexpr MeasureType kSum = MeasureSum;
// The first two landmarks give a distance, the last two a direction it is projected on, with the
// sign dropped. Item 19, {28, 31, 13, 14}: (-390, -200) on the unit direction of (29, 729) gives
// -215.34 units, which at 0.2 mm per unit is 43.07.
constexpr MeasureType kAlong = MeasureAlongLine;
// Same layout as along a line, but the part perpendicular to the line is taken. Item 31, {29, 25,
// 13, 14}: (-813, 233) against (29, 729) leaves 821.62 units, or 164.32 mm.
constexpr MeasureType kAcross = MeasureAcrossLine;
// The point comes first, then the two landmarks of the line. Item 47 measures landmark 47 from the
// line through 44 and 48: 19.13 units, or 3.83 mm.
constexpr MeasureType kToLine = MeasurePointToLine;
constexpr MeasureType kLenRatio = MeasureLengthRatio;
// The angle between two directed lines, 0 to 180 degrees, so swapping the tags of one line turns
// an angle a into 180 - a. With six landmarks the second line runs from the midpoint of the third
// and fourth to the midpoint of the last two: in item 57 from (350.5, 659.5) to (468.5, 837),
// which makes 31.34 degrees with 13-14.
constexpr MeasureType kLineAngle = MeasureLineAngle;

// A landmark in the screen coordinates of TestImageRect. The integers must go through AtScreen
// before a measure can take them.
struct ScreenLandmark
{
    ImagePointTag tag;
    int x;
    int y;
};

// One analysis item: its definition (display text, kind, range, landmark tags or item names)
// and what Compute gives with kLandmarks placed.
struct ItemRow
{
    // Identifies the item within an analysis and is what sums and ratios refer to. The same name
    // can have another range or other landmarks elsewhere: item 50 uses {14, 13, 43, 48} in
    // WestChina and {14, 13, 21, 16} in Downs.
    MeasureItemName name;
    const char* text;
    MeasureType kind;
    // Compared exactly with the item's bound, so the digits matter: 76.19999999999999 is not the
    // same double as 76.2.
    double low;
    // A high bound below the low one, such as 1.0 and -1.0, marks a range without upper limit.
    double high;
    // Order counts, since the position of a tag decides its part in the measurement. Sums and
    // ratios list item names here, the other kinds landmark tags.
    std::vector<int32_t> refs;
    bool valid;
    // Compared only when `valid` is true; the 0.0 of an invalid row is a filler.
    double value;
};

// Every test image lies on screen from (40, 30) to (1064, 1054): a landmark at fractions
// (u, v) maps to the screen point (40 + 1024 u, 30 + 1024 v), exactly for the points below.
mVOrientRect TestImageRect()
{
    mVOrientRect rect;
    rect.Set(mVRect(40, 30, 1064, 1054));
    return rect;
}

// Inverts the mapping of TestImageRect, because a measure stores landmarks as fractions. Screen
// (200, 300) becomes (160 / 1024, 270 / 1024) = (0.15625, 0.263671875). Dividing by a power of two
// loses no digits here, so the integers come back exactly when mapped onto that same rectangle.
mVImagePoint AtScreen(ImagePointTag tag, int x, int y)
{
    return mVImagePoint(tag, (x - 40) / 1024.0, (y - 30) / 1024.0);
}

// Screen points of every cephalometric landmark (random integers, ruler ends 19 and 20 a
// 30-40-50 triangle apart, so 50 screen units are 10 mm). The expected values of the tables
// below are printed by fixtures/ceph_measures.py (numpy) from these points: angles as
// degrees(arccos(clip(cos, -1, 1))) with pi = 3.14159265359, projections onto unit
// directions, lengths times 10 / 50; an item lacking landmarks for its kind has no value.
const std::vector<ScreenLandmark> kLandmarks = {
    {13, 527, 270}, {14, 556, 999}, {15, 353, 627}, {16, 971, 851}, {19, 140, 130}, {20, 170, 170},
    {21, 319, 339}, {22, 925, 201}, {23, 799, 807}, {24, 240, 567}, {25, 124, 942}, {26, 423, 680},
    {27, 344, 276}, {28, 779, 557}, {29, 937, 709}, {30, 859, 803}, {31, 389, 357}, {32, 125, 812},
    {33, 283, 479}, {34, 812, 862}, {35, 454, 634}, {36, 605, 241}, {37, 147, 940}, {38, 620, 681},
    {39, 314, 215}, {40, 550, 929}, {41, 365, 908}, {42, 336, 411}, {43, 388, 896}, {44, 517, 350},
    {45, 894, 724}, {46, 508, 149}, {47, 833, 389}, {48, 756, 365},
};
// clang-format off
// Jarabak
const std::vector<ItemRow> kJarabakRows = {
    {1, "蝶鞍角", kAngle, 118.0, 128.0, {21, 22, 23}, true, 65.42558370325233},
    {2, "关节角", kAngle, 137.0, 149.0, {22, 23, 24}, true, 78.50994226097292},
    {3, "下颌角", kAngle, 123.0, 137.0, {23, 24, 25}, true, 83.95289019152473},
    {4, "下颌角上角", kAngle, 52.0, 55.0, {23, 24, 21}, true, 94.12493879997413},
    {5, "下颌角下角", kAngle, 70.0, 75.0, {21, 24, 25}, true, 178.077828991499},
    {6, "总角", kSum, 390.0, 402.0, {1, 2, 3}, true, 227.88841615574995},
    {7, "前颅底长", kDist, 68.0, 74.0, {21, 22}, true, 124.30285596075419},
    {8, "后颅底长", kDist, 29.0, 35.0, {22, 23}, true, 123.79208375336447},
    {9, "下颌升支长", kDist, 39.0, 49.0, {23, 24}, true, 121.66856619521741},
    {10, "下颌体长", kDist, 66.0, 76.0, {24, 25}, true, 78.5063054792416},
    {12, "后面高", kDist, 72.5, 82.5, {22, 24}, true, 155.32945631785364},
    {11, "前面高", kDist, 116.5, 126.5, {21, 25}, true, 126.74920118091475},
    {13, "后面高 : 前面高", kRatio, 0.59, 0.63, {12, 11}, true, 1.225486668717896},
    {14, "前颅底长 : 下颌体长", kRatio, 1.0, -1.0, {7, 10}, true, 1.5833486902987934},
    {15, "后颅底长 : 下颌升支长", kRatio, 0.75, -1.0, {8, 9}, true, 1.0174532964803733},
};
// Ricketts
const std::vector<ItemRow> kRickettsRows = {
    {1, "蝶鞍角", kAngle, 118.0, 128.0, {21, 22, 23}, true, 65.42558370325233},
};
// WestChina
const std::vector<ItemRow> kWestChinaRows = {
    {18, "上齿槽座点—鼻根点—下齿槽座点角", kAngle, 0.7000000000000002, 4.7, {31, 21, 36}, true, 33.335173349227354},
    {31, "颏底点-前鼻棘点", kAcross, 58.0, 64.0, {29, 25, 13, 14}, true, 164.32380331190657},
    {34, "前下面高/全面高", kLenRatio, 51.0, 55.0, {29, 25, 21, 25, 13, 14}, true, 375.4864008218389},
    {19, "翼上颌裂点—上牙槽座点", kAlong, 42.0, 48.0, {28, 31, 13, 14}, true, 43.06881614712154},
    {33, "蝶鞍点-髁突后切线/全面高", kLenRatio, 62.0, 70.0, {22, 24, 21, 25, 13, 14}, true, 319.4516480625399},
    {50, "面角", kLineAngle, 86.0, 92.0, {14, 13, 43, 48}, true, 37.0012532684834},
    {27, "下颌平面角", kLineAngle, 24.0, 32.0, {13, 14, 38, 25}, true, 64.52427537286763},
    {41, "下中切牙-FH平面的交角", kLineAngle, 50.0, 64.0, {34, 35, 14, 13}, true, 55.2300460713523},
    {24, "下颌角点—髁突最上点", kAlong, 52.0, 60.0, {24, 39, 24, 23}, true, 14.17424445713399},
    {23, "下颌角点—髁前点", kAlong, 69.0, 77.0, {24, 16, 25, 38}, true, 102.93048146284053},
    {46, "下颌6-下颌平面的高度", kToLine, 31.0, 35.0, {42, 25, 38}, true, 74.23789429594942},
    {43, "下中切牙凸距", kToLine, 2.6999999999999997, 6.5, {34, 31, 16}, true, 22.255547708438787},
    {45, "下颌中切牙-下颌平面高度", kToLine, 38.0, 42.0, {34, 25, 38}, true, 49.91727979308115},
    {40, "下中切牙凸度", kToLine, 4.6, 8.8, {34, 21, 36}, true, 130.91371147803446},
    {39, "下中切牙倾斜度", kLineAngle, 24.5, 36.1, {34, 35, 21, 36}, true, 128.59370066522766},
    {47, "下唇最突点与审美线EP的距离", kToLine, 1.0, 5.0, {47, 44, 48}, true, 3.8259449976483553},
    {26, "颅底平面—下颌平面夹角", kLineAngle, 29.0, 37.0, {22, 21, 38, 25}, true, 14.924996571270508},
    {51, "面部侧貌的突度", kAngle, 163.0, 171.0, {43, 45, 48}, true, 87.74715761921067},
    {30, "鼻根点-前鼻棘点", kAcross, 50.0, 56.0, {21, 29, 13, 14}, true, 120.56088594599242},
    {29, "软组织鼻根点—颏前点夹角", kLineAngle, 85.0, 91.0, {21, 26, 27, 37}, true, 33.48586214805443},
    {22, "软组织鼻根点—蝶鞍点夹角", kLineAngle, 15.0, 23.0, {22, 21, 41, 42, 32, 34}, true, 110.78672935565554},
    {25, "髁突后缘切点—蝶鞍点", kAlong, 14.0, 20.0, {40, 22, 13, 14}, true, 142.50375010802122},
    {21, "腭平面—眶耳平面夹角", kLineAngle, 1.0, 7.0, {30, 29, 13, 14}, true, 138.0364908543369},
    {52, "上下颌骨的倾斜度", kLineAngle, 17.0, 25.0, {13, 14, 24, 37}, true, 16.278149531529944},
    {53, "上颌6-翼上颌裂点高度", kAlong, 13.0, 19.0, {28, 41, 13, 14}, true, 66.85329641809538},
    {28, "Y轴角", kLineAngle, 61.0, 67.0, {22, 37, 13, 14}, true, 48.75072673564508},
    {32, "蝶鞍点-髁突后切线", kAcross, 70.0, 80.0, {22, 24, 13, 14}, true, 139.80136076566026},
    {16, "前颅底平面—上齿槽座点角", kAngle, 78.8, 86.8, {22, 21, 31}, true, 27.249555998964617},
    {17, "前颅底平面—下齿槽座点角", kAngle, 76.19999999999999, 84.0, {22, 21, 36}, true, 6.085617350262789},
    {20, "翼上颌裂点—蝶鞍中心点", kAlong, 16.0, 20.0, {28, 22, 13, 14}, true, 69.98305692953126},
    {54, "上颌6-腭平面高度", kAlong, 20.0, 24.0, {41, 30, 29}, false, 0.0},
    {42, "上中切牙凸距", kToLine, 5.0, 9.4, {32, 31, 16}, true, 103.54535832056581},
    {35, "上下中切牙角", kLineAngle, 117.5, 133.3, {32, 33, 34, 35}, true, 82.89124661310134},
    {37, "上牙槽座点高度", kLineAngle, 17.1, 28.5, {32, 33, 31, 21}, true, 100.96237259863449},
    {38, "上中切牙凸度", kToLine, 2.6999999999999997, 7.5, {32, 21, 31}, true, 101.28222376831398},
    {44, "上颌中切牙-腭平面高度", kToLine, 26.0, 30.0, {32, 29, 30}, true, 111.82222625302319},
    {36, "上中切牙倾斜度", kLineAngle, 99.4, 112.0, {33, 32, 21, 22}, true, 128.21192859759907},
    {48, "上唇最突点与审美线EP的距离", kToLine, 0.0, 4.0, {46, 44, 48}, true, 40.00831023081142},
    {49, "Z角", kLineAngle, 66.0, 76.0, {47, 48, 14, 13}, true, 70.41029907555003},
};
// Downs
const std::vector<ItemRow> kDownsRows = {
    {56, "AB平面角", kLineAngle, -7.3, -1.7000000000000002, {31, 36, 21, 16}, true, 66.37914481439091},
    {27, "下颌平面角", kLineAngle, 24.0, 32.0, {13, 14, 38, 25}, true, 64.52427537286763},
    {59, "下中切牙下颌平面角", kLineAngle, 84.6, 98.6, {25, 38, 35, 34}, true, 60.245678555768194},
    {58, "下中切牙牙合平面角", kLineAngle, 105.6, 117.6, {34, 35, 41, 42, 32, 34}, true, 156.1074113401533},
    {55, "颌凸角", kLineAngle, 1.5999999999999996, 10.4, {31, 21, 16, 31}, true, 25.90373246531402},
    {50, "面角", kLineAngle, 81.7, 89.10000000000001, {14, 13, 21, 16}, true, 130.41975409181816},
    {57, "𬌗平面角", kLineAngle, 8.0, 16.8, {13, 14, 41, 42, 32, 34}, true, 31.337457411517438},
    {28, "Y轴角", kLineAngle, 61.0, 67.0, {22, 37, 13, 14}, true, 48.75072673564508},
    {42, "上中切牙凸距", kToLine, 5.0, 9.4, {32, 31, 16}, true, 103.54535832056581},
    {35, "上下中切牙角", kLineAngle, 117.5, 133.3, {32, 33, 34, 35}, true, 82.89124661310134},
};
// Steiner
const std::vector<ItemRow> kSteinerRows = {
    {16, "前颅底平面—上齿槽座点角", kAngle, 78.8, 86.8, {22, 21, 31}, true, 27.249555998964617},
    {17, "前颅底平面—下齿槽座点角", kAngle, 76.19999999999999, 84.0, {22, 21, 36}, true, 6.085617350262789},
    {18, "上齿槽座点—鼻根点—下齿槽座点角", kAngle, 0.7000000000000002, 4.7, {31, 21, 36}, true, 33.335173349227354},
    {60, "颏部的凸度", kToLine, -0.5, 2.5, {16, 21, 36}, true, 139.14063786182376},
    {35, "上下中切牙角", kLineAngle, 117.5, 133.3, {32, 33, 34, 35}, true, 82.89124661310134},
    {38, "上中切牙凸度", kToLine, 2.6999999999999997, 7.5, {32, 21, 31}, true, 101.28222376831398},
    {37, "上牙槽座点高度", kLineAngle, 17.1, 28.5, {32, 33, 31, 21}, true, 100.96237259863449},
    {40, "下中切牙凸度", kToLine, 4.6, 8.8, {34, 21, 36}, true, 130.91371147803446},
    {39, "下中切牙倾斜度", kLineAngle, 24.5, 36.1, {34, 35, 21, 36}, true, 128.59370066522766},
    {22, "软组织鼻根点—蝶鞍点夹角", kLineAngle, 15.0, 23.0, {22, 21, 41, 42, 32, 34}, true, 110.78672935565554},
    {26, "颅底平面—下颌平面夹角", kLineAngle, 29.0, 37.0, {22, 21, 38, 25}, true, 14.924996571270508},
    {62, "下颌颏部相对颅底的位置关系", kAlong, 46.800000000000004, 57.6, {22, 16, 22, 21}, true, 19.89463541192312},
    {61, "髁突相对颅底的位置关系", kAlong, 17.599999999999998, 22.8, {22, 39, 22, 21}, true, 119.77134302288697},
};
// Tweed
const std::vector<ItemRow> kTweedRows = {
    {63, "下颌骨的垂直生长型", kLineAngle, 24.0, 32.0, {13, 14, 24, 25}, true, 19.46663617143758},
    {64, "下颌切牙的倾斜度", kLineAngle, 84.6, 98.6, {25, 24, 35, 34}, true, 105.30331775719826},
    {65, "下颌切牙相对于面部骨骼的位置", kLineAngle, 50.0, 64.0, {34, 35, 14, 13}, true, 55.2300460713523},
};
// Wits
const std::vector<ItemRow> kWitsRows = {
    {66, "上、下颌骨前部的相互关系", kAlong, -3.0, 1.0, {31, 36, 41, 32}, true, 31.493929354827998},
};
// PKU
const std::vector<ItemRow> kPKURows = {
    {18, "上齿槽座点—鼻根点—下齿槽座点角", kAngle, 0.7000000000000002, 4.7, {31, 21, 36}, true, 33.335173349227354},
    {27, "下颌平面角", kLineAngle, 24.0, 32.0, {13, 14, 38, 25}, true, 64.52427537286763},
    {59, "下中切牙下颌平面角", kLineAngle, 84.6, 98.6, {25, 38, 35, 34}, true, 60.245678555768194},
    {40, "下中切牙凸度", kToLine, 4.6, 8.8, {34, 21, 36}, true, 130.91371147803446},
    {39, "下中切牙倾斜度", kLineAngle, 24.5, 36.1, {34, 35, 21, 36}, true, 128.59370066522766},
    {26, "颅底平面—下颌平面夹角", kLineAngle, 29.0, 37.0, {22, 21, 38, 25}, true, 14.924996571270508},
    {55, "颌凸角", kLineAngle, 1.5999999999999996, 10.4, {31, 21, 16, 31}, true, 25.90373246531402},
    {50, "面角", kLineAngle, 81.7, 89.10000000000001, {14, 13, 21, 16}, true, 130.41975409181816},
    {60, "颏部的凸度", kToLine, -0.5, 2.5, {16, 21, 36}, true, 139.14063786182376},
    {28, "Y轴角", kLineAngle, 61.0, 67.0, {22, 37, 13, 14}, true, 48.75072673564508},
    {16, "前颅底平面—上齿槽座点角", kAngle, 78.8, 86.8, {22, 21, 31}, true, 27.249555998964617},
    {17, "前颅底平面—下齿槽座点角", kAngle, 76.19999999999999, 84.0, {22, 21, 36}, true, 6.085617350262789},
    {35, "上下中切牙角", kLineAngle, 117.5, 133.3, {32, 33, 34, 35}, true, 82.89124661310134},
    {38, "上中切牙凸度", kToLine, 2.6999999999999997, 7.5, {32, 21, 31}, true, 101.28222376831398},
    {37, "上牙槽座点高度", kLineAngle, 17.1, 28.5, {32, 33, 31, 21}, true, 100.96237259863449},
    {36, "上中切牙倾斜度", kLineAngle, 99.4, 112.0, {33, 32, 21, 22}, true, 128.21192859759907},
};
// SHNH
const std::vector<ItemRow> kSHNHRows = {
    {16, "前颅底平面—上齿槽座点角", kAngle, 78.8, 86.8, {22, 21, 31}, true, 27.249555998964617},
    {17, "前颅底平面—下齿槽座点角", kAngle, 76.19999999999999, 84.0, {22, 21, 36}, true, 6.085617350262789},
    {18, "上齿槽座点—鼻根点—下齿槽座点角", kAngle, 0.7000000000000002, 4.7, {31, 21, 36}, true, 33.335173349227354},
    {23, "下颌角点—髁前点", kAlong, 69.0, 77.0, {24, 16, 25, 38}, true, 102.93048146284053},
    {26, "颅底平面—下颌平面夹角", kLineAngle, 29.0, 37.0, {22, 21, 38, 25}, true, 14.924996571270508},
    {63, "下颌骨的垂直生长型", kLineAngle, 29.0, 37.0, {13, 14, 24, 25}, true, 19.46663617143758},
    {28, "Y轴角", kLineAngle, 61.0, 67.0, {22, 37, 13, 14}, true, 48.75072673564508},
    {33, "蝶鞍点-髁突后切线/全面高", kLenRatio, 62.0, 70.0, {22, 24, 21, 25, 13, 14}, true, 319.4516480625399},
    {34, "前下面高/全面高", kLenRatio, 51.0, 55.0, {29, 25, 21, 25, 13, 14}, true, 375.4864008218389},
    {35, "上下中切牙角", kLineAngle, 117.5, 133.3, {32, 33, 34, 35}, true, 82.89124661310134},
    {36, "上中切牙倾斜度", kLineAngle, 99.4, 112.0, {33, 32, 21, 22}, true, 128.21192859759907},
    {37, "上牙槽座点高度", kLineAngle, 17.1, 28.5, {32, 33, 31, 21}, true, 100.96237259863449},
    {40, "下中切牙凸度", kToLine, 4.6, 8.8, {34, 21, 36}, true, 130.91371147803446},
    {39, "下中切牙倾斜度", kLineAngle, 24.5, 36.1, {34, 35, 21, 36}, true, 128.59370066522766},
    {41, "下中切牙-FH平面的交角", kLineAngle, 50.0, 64.0, {34, 35, 14, 13}, true, 55.2300460713523},
    {44, "上颌中切牙-腭平面高度", kToLine, 26.0, 30.0, {32, 29, 30}, true, 111.82222625302319},
    {45, "下颌中切牙-下颌平面高度", kToLine, 38.0, 42.0, {34, 25, 38}, true, 49.91727979308115},
    {47, "下唇最突点与审美线EP的距离", kToLine, 1.0, 5.0, {47, 44, 48}, true, 3.8259449976483553},
    {48, "上唇最突点与审美线EP的距离", kToLine, 0.0, 4.0, {46, 44, 48}, true, 40.00831023081142},
    {50, "面角", kLineAngle, 81.7, 89.10000000000001, {14, 13, 21, 16}, true, 130.41975409181816},
    {51, "面部侧貌的突度", kAngle, 163.0, 171.0, {43, 45, 48}, true, 87.74715761921067},
    {60, "颏部的凸度", kToLine, -0.5, 2.5, {16, 21, 36}, true, 139.14063786182376},
    {66, "上、下颌骨前部的相互关系", kAlong, -3.0, 1.0, {31, 36, 41, 32}, true, 31.493929354827998},
    {55, "颌凸角", kLineAngle, 1.5999999999999996, 10.4, {31, 21, 16, 31}, true, 25.90373246531402},
    {57, "𬌗平面角", kLineAngle, 8.0, 16.8, {13, 14, 41, 42, 32, 34}, true, 31.337457411517438},
    {64, "下颌切牙的倾斜度", kLineAngle, 84.6, 98.6, {25, 24, 35, 34}, true, 105.30331775719826},
    {67, "眶耳平面FH与NA连线", kLineAngle, 86.0, 92.0, {13, 14, 31, 21}, true, 106.69882794310273},
    {68, "前颅底长度与下颌基骨长度比例", kLenRatio, 90.0, 100.0, {22, 21, 25, 24}, true, 158.33486902987934},
    {54, "上颌6-腭平面高度", kAlong, 20.0, 24.0, {41, 30, 29}, false, 0.0},
    {38, "上中切牙凸度", kToLine, 2.6999999999999997, 7.5, {32, 21, 31}, true, 101.28222376831398},
};
// clang-format on

struct AnalysisCase
{
    const char* label;
    mVCephMeasure::CephMeasureMode mode;
    // Points to a table that lives as long as the program, so copying the parameter doesn't copy
    // the rows.
    const std::vector<ItemRow>* rows;
};

// GoogleTest finds this through argument-dependent lookup, so it must stay in the namespace of
// AnalysisCase. Without it a failing test would print the parameter as raw bytes.
void PrintTo(const AnalysisCase& c, std::ostream* os)
{
    *os << c.label;
}

// Each entry makes one instance of every parameterized test below. An analysis with a new table is
// tested only once it is entered here.
const AnalysisCase kAnalyses[] = {
    {"Jarabak", mVCephMeasure::Jarabak, &kJarabakRows},
    {"Ricketts", mVCephMeasure::Ricketts, &kRickettsRows},
    {"WestChina", mVCephMeasure::WestChina, &kWestChinaRows},
    {"Downs", mVCephMeasure::Downs, &kDownsRows},
    {"Steiner", mVCephMeasure::Steiner, &kSteinerRows},
    {"Tweed", mVCephMeasure::Tweed, &kTweedRows},
    {"Wits", mVCephMeasure::Wits, &kWitsRows},
    {"PKU", mVCephMeasure::PKU, &kPKURows},
    {"SHNH", mVCephMeasure::SHNH, &kSHNHRows},
};

// Tells whether a row's `refs` are item names or landmark tags. The length ratio is not in this
// group although it is a quotient, because it lists landmarks directly.
bool UsesItems(MeasureType kind)
{
    return kind == kRatio || kind == kSum;
}

// Places the whole set whatever the analysis needs. Ricketts, for example, uses only 21, 22 and 23
// besides the ruler, so the extra landmarks must not disturb completeness or values.
void PlaceAll(mVCephMeasure& m)
{
    for (const ScreenLandmark& p : kLandmarks)
        m.AddMeasurePoint(AtScreen(p.tag, p.x, p.y));
}

// Gives a measure with its items defined but no landmarks and no image size. Tests add landmarks
// next, and nothing has a value until Compute runs.
mVCephMeasure Prepared(mVCephMeasure::CephMeasureMode mode)
{
    mVCephMeasure m;
    m.PrepareCandidate(mode);
    m.SetImageRect(TestImageRect());
    return m;
}

// Looks at valid items only: an item without a value is an acceptable outcome for degenerate
// landmarks, a valid NaN or infinity is not.
void ExpectEveryValueFinite(const mVCephMeasure& m)
{
    for (const mVCephItem& item : m.GetResult())
    {
        if (item.IsValid())
        {
            EXPECT_TRUE(std::isfinite(item.GetValue())) << "item " << item.GetItemName();
        }
    }
}

// Has no state of its own; it only carries the AnalysisCase that GetParam returns.
class CephAnalysisTest : public ::testing::TestWithParam<AnalysisCase>
{
};

// Items 1.. against the rows, to 1e-9 of each value; the ruler is item 0.
void ExpectItems(const std::vector<mVCephItem>& items, const std::vector<ItemRow>& rows)
{
    // Indexes `items` without a bounds check, so the list must hold at least one element more than
    // `rows`.
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE("item " + std::to_string(rows[i].name));
        EXPECT_EQ(items[i + 1].IsValid(), rows[i].valid);
        if (rows[i].valid)
        {
            // The tolerance is relative with a floor: 375.49 may differ by about 3.8e-7, while
            // values under 1 get a flat 1e-9, so that a result near zero isn't held to an
            // impossible precision.
            EXPECT_NEAR(items[i + 1].GetValue(), rows[i].value,
                        1e-9 * std::max(1.0, std::fabs(rows[i].value)));
        }
    }
}

TEST_P(CephAnalysisTest, ItemsFollowTheRulerInTheAnalysisOrder)
{
    const mVCephMeasure m = Prepared(GetParam().mode);
    const std::vector<ItemRow>& rows = *GetParam().rows;
    const std::vector<mVCephItem>& items = m.GetResult();
    // Has to be fatal, because the loop below indexes items[i + 1] for each row.
    ASSERT_EQ(items.size(), rows.size() + 1);

    EXPECT_EQ(items[0].GetItemName(), 0);
    EXPECT_EQ(items[0].GetMeasureType(), kDist);
    EXPECT_EQ(items[0].GetRelyPoint(), (std::vector<ImagePointTag>{19, 20}));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const ItemRow& row = rows[i];
        const mVCephItem& item = items[i + 1];
        SCOPED_TRACE("item " + std::to_string(row.name));
        EXPECT_EQ(item.GetItemName(), row.name);
        EXPECT_EQ(item.GetMeasureType(), row.kind);
        EXPECT_EQ(item.GetLow(), row.low);
        EXPECT_EQ(item.GetHigh(), row.high);
        // Only the list that fits the kind may be filled. The next check demands that the other
        // one is empty, which catches item names stored as landmark tags or the reverse.
        EXPECT_EQ(UsesItems(row.kind) ? item.GetRelyItem() : item.GetRelyPoint(), row.refs);
        EXPECT_TRUE((UsesItems(row.kind) ? item.GetRelyPoint() : item.GetRelyItem()).empty());
        EXPECT_FALSE(item.IsValid());
        // The display text is looked up by name alone, so an item shared by several analyses has
        // one text even where its range differs.
        EXPECT_EQ(mVDescriptor::GetInstance()->GetMeasureItemDesc(row.name), row.text);
    }
}

TEST_P(CephAnalysisTest, CandidatesAreTheRulerAndEveryLandmarkOfTheItems)
{
    // A set drops tags used by several items and sorts them, which is the order the candidates are
    // expected in. Jarabak gives 19 to 25. Sums and ratios are skipped since their numbers name
    // items, whose landmarks come in through those items' own rows.
    std::set<ImagePointTag> expected{19, 20};
    for (const ItemRow& row : *GetParam().rows)
        if (!UsesItems(row.kind))
            expected.insert(row.refs.begin(), row.refs.end());

    // The 99 stands in front to show whether existing content survives the call.
    std::vector<ImagePointTag> candidates{99};
    Prepared(GetParam().mode).GetCandidatePoints(candidates);
    EXPECT_EQ(candidates.front(), 99); // appended, not replaced
    EXPECT_EQ(std::vector<ImagePointTag>(candidates.begin() + 1, candidates.end()),
              std::vector<ImagePointTag>(expected.begin(), expected.end()));
}

TEST_P(CephAnalysisTest, ComputesEveryItemFromThePlacedLandmarks)
{
    mVCephMeasure m = Prepared(GetParam().mode);
    PlaceAll(m);
    // Completeness depends on the landmarks placed, not on computed values, so it holds before
    // Compute.
    EXPECT_TRUE(m.IsComplete());
    m.Compute();

    const std::vector<mVCephItem>& items = m.GetResult();
    ASSERT_TRUE(items[0].IsValid());
    EXPECT_DOUBLE_EQ(items[0].GetValue(), 10.0);
    ExpectItems(items, *GetParam().rows);
}

// The image of kLandmarks is 1024 pixels square. Shown in a window at any size, moved or
// turned, every item is the one measured on the image itself.
TEST_P(CephAnalysisTest, EveryItemIsTheSameWhereverAndHoweverLargeTheImageIsShown)
{
    // Builds a square of the given width, moves it and then turns it. It has to be square like the
    // image, or the fractions would be stretched unevenly.
    const auto shown = [](int width, int dx, int dy, double degrees)
    {
        mVOrientRect rect;
        rect.Set(mVRect(0, 0, width, width));
        rect.Translate(dx, dy);
        rect.Rotate(degrees);
        return rect;
    };
    const std::pair<const char*, mVOrientRect> rects[] = {
        {"1500 wide", shown(1500, 0, 0, 0.0)},
        {"750 wide", shown(750, 37, 12, 0.0)},
        {"500 wide", shown(500, 3, 5, 0.0)},
        {"750 wide, moved and turned by 30 degrees", shown(750, 410, 95, 30.0)},
    };
    const std::vector<ItemRow>& rows = *GetParam().rows;
    for (const auto& [name, rect] : rects)
    {
        SCOPED_TRACE(name);
        mVCephMeasure m = Prepared(GetParam().mode);
        // Replaces the rectangle set by Prepared.
        m.SetImageRect(rect);
        // With the image size known, measuring is done in image pixels. TestImageRect is 1024
        // units wide as well, one unit per pixel, which is why the same tables apply at all the
        // sizes shown here.
        m.SetImageSize(1024.0, 1024.0);
        PlaceAll(m);
        m.Compute();
        const std::vector<mVCephItem>& items = m.GetResult();
        ASSERT_EQ(items.size(), rows.size() + 1);
        // A tolerance instead of EXPECT_DOUBLE_EQ leaves room for the rounding that scaling and
        // turning can add.
        EXPECT_NEAR(items[0].GetValue(), 10.0, 1e-9);
        ExpectItems(items, rows);
    }
}

TEST_P(CephAnalysisTest, WithOnlyTheRulerPlacedOnlyTheRulerHasAValue)
{
    mVCephMeasure m = Prepared(GetParam().mode);
    // These are the ruler's positions from kLandmarks, 50 units apart, so item 0 reads the same 10
    // mm as with all landmarks placed.
    m.AddMeasurePoint(AtScreen(19, 140, 130));
    m.AddMeasurePoint(AtScreen(20, 170, 170));
    m.Compute();
    const std::vector<mVCephItem>& items = m.GetResult();
    EXPECT_TRUE(items[0].IsValid());
    EXPECT_DOUBLE_EQ(items[0].GetValue(), 10.0);
    // Sums and ratios are covered too: they must stay without a value when the items they refer to
    // have none.
    for (size_t i = 1; i < items.size(); ++i)
        EXPECT_FALSE(items[i].IsValid()) << "item " << items[i].GetItemName();
}

// All landmarks on one spot: zero-length rulers, lines and divisors. Nothing may become NaN or
// infinite; ratios over zero and the ruler have no value.
TEST_P(CephAnalysisTest, CoincidentLandmarksGiveNoNaNOrInfinity)
{
    mVCephMeasure m = Prepared(GetParam().mode);
    for (const ScreenLandmark& p : kLandmarks)
        m.AddMeasurePoint(AtScreen(p.tag, 500, 500));
    m.Compute();
    ExpectEveryValueFinite(m);
    // Two ruler ends on one spot give no scale, so the ruler is invalid rather than 10 mm.
    EXPECT_FALSE(m.GetResult()[0].IsValid());
    for (const mVCephItem& item : m.GetResult())
    {
        // Both quotient kinds would divide by zero here. For the remaining kinds the test asks
        // only for finite values and leaves open whether they are valid. An analysis without
        // ratios, such as Ricketts, checks nothing in this loop.
        if (item.GetMeasureType() == kRatio || item.GetMeasureType() == kLenRatio)
        {
            EXPECT_FALSE(item.IsValid()) << "item " << item.GetItemName();
        }
    }
}

// Landmarks of a measure file are outside input: coordinates that are not numbers or that map
// far beyond the screen leave the items using them without a value.
TEST_P(CephAnalysisTest, LandmarksBeyondTheScreenLeaveTheirItemsWithoutValue)
{
    // The last two are finite numbers. -4e6 looks harmless as a double, but on the 1024-wide
    // rectangle it maps to 40 - 4,096,000,000, which is below the smallest 32-bit integer,
    // -2,147,483,648.
    const double hostile[] = {std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::infinity(), 1e300, -4e6};
    for (double bad : hostile)
    {
        mVCephMeasure m = Prepared(GetParam().mode);
        PlaceAll(m);
        // Changes the stored points in place, hence the non-const reference. The ruler keeps its
        // good position so that the failure of the items can't be blamed on a missing scale, and
        // one bad coordinate of the two must be enough.
        for (mVImagePoint& p : m.GetMeasurePoint())
            if (p.GetTag() != 19 && p.GetTag() != 20)
                p.Set(bad, 0.5);
        m.Compute();
        const std::vector<mVCephItem>& items = m.GetResult();
        EXPECT_TRUE(items[0].IsValid());
        for (size_t i = 1; i < items.size(); ++i)
            EXPECT_FALSE(items[i].IsValid()) << bad << " item " << items[i].GetItemName();
    }
}

// The generator turns the label into the last part of the test name, as in
// EveryAnalysis/CephAnalysisTest.<test>/Jarabak. GoogleTest requires these names to be unique and
// made of letters, digits or underscores, so the labels must be too.
INSTANTIATE_TEST_SUITE_P(EveryAnalysis, CephAnalysisTest, ::testing::ValuesIn(kAnalyses),
                         [](const ::testing::TestParamInfo<AnalysisCase>& info)
                         { return std::string(info.param.label); });

// Looks an item up for the single tests. ASSERT macros can't be used in a function that returns a
// value, so a missing name is reported with EXPECT and an invalid placeholder is returned, which
// lets the caller go on without touching a null pointer. The placeholder is static because it is
// returned by reference.
const mVCephItem& Item(const mVCephMeasure& m, MeasureItemName name)
{
    const mVCephItem* item = m.GetMeasureItem(name);
    EXPECT_NE(item, nullptr) << "item " << name;
    static const mVCephItem none(-1, kDist, 0.0, 0.0);
    return item ? *item : none;
}

TEST(mVCephMeasure, RulerScalesLengthsToMillimetres)
{
    // Ruler ends 50 screen units apart (10 mm), nasion and sella 100 units apart: 20 mm.
    mVCephMeasure m = Prepared(mVCephMeasure::Jarabak);
    m.AddMeasurePoint(AtScreen(19, 100, 100));
    m.AddMeasurePoint(AtScreen(20, 100, 150));
    m.AddMeasurePoint(AtScreen(21, 200, 300));
    m.AddMeasurePoint(AtScreen(22, 260, 380));
    m.Compute();
    // Item 7 needs only landmarks 21 and 22. It gets its value although 23, 24 and 25 are absent,
    // so Compute judges each item separately.
    ASSERT_TRUE(Item(m, 7).IsValid());
    EXPECT_DOUBLE_EQ(Item(m, 7).GetValue(), 20.0);
    EXPECT_EQ(Item(m, 7).GetValueStr(), "20.0mm  \u2193"); // below its normal 68 to 74
    EXPECT_DOUBLE_EQ(Item(m, 0).GetValue(), 10.0);
}

TEST(mVCephMeasure, WithoutAUsableRulerLengthsStayInScreenUnits)
{
    // Covers a ruler that was never placed and one of zero length; neither can serve as a divisor
    // for the scale.
    for (bool rulerOnOneSpot : {false, true})
    {
        mVCephMeasure m = Prepared(mVCephMeasure::Jarabak);
        if (rulerOnOneSpot)
        {
            m.AddMeasurePoint(AtScreen(19, 100, 100));
            m.AddMeasurePoint(AtScreen(20, 100, 100));
        }
        m.AddMeasurePoint(AtScreen(21, 200, 300));
        m.AddMeasurePoint(AtScreen(22, 260, 380));
        m.Compute();
        EXPECT_FALSE(Item(m, 0).IsValid());
        // The offset (60, 80) has length 100 and is left unscaled. An invalid ruler doesn't make
        // the lengths invalid.
        EXPECT_DOUBLE_EQ(Item(m, 7).GetValue(), 100.0);
    }
}

TEST(mVCephMeasure, LandmarksMapThroughTheImageRectangle)
{
    // The same fractions on a rectangle twice as large give the same millimetres.
    mVCephMeasure m = Prepared(mVCephMeasure::Jarabak);
    m.AddMeasurePoint(AtScreen(19, 100, 100));
    m.AddMeasurePoint(AtScreen(20, 100, 150));
    m.AddMeasurePoint(AtScreen(21, 200, 300));
    m.AddMeasurePoint(AtScreen(22, 260, 380));
    mVOrientRect large;
    large.Set(mVRect(0, 0, 2048, 2048));
    // Setting the rectangle after the landmarks works because they are kept as fractions and
    // mapped in Compute. The ruler becomes 100 units and the distance 200, so 200 * 10 / 100 is
    // again 20 mm.
    m.SetImageRect(large);
    m.Compute();
    EXPECT_DOUBLE_EQ(Item(m, 7).GetValue(), 20.0);
}

// By hand, on a 1500 x 1000 X-ray: the ruler's ends 50 pixels apart (10 mm); nasion, sella
// and articulare at pixels (300, 300), (540, 620) and (1020, 260): N-S 400 pixels (80 mm),
// S-Ar 600 pixels (120 mm), the saddle angle at S a right angle. The X-ray shown in any
// rectangle of its aspect, moved or turned, reads the same.
TEST(mVCephMeasure, MeasuresOnTheImagesOwnPixels)
{
    const auto shown = [](int width, int height, double degrees)
    {
        mVOrientRect rect;
        rect.Set(mVRect(17, 9, 17 + width, 9 + height));
        rect.Rotate(degrees);
        return rect;
    };
    // 333 is a rounded height, since a third of 1000 is 333.33. Measured on that rectangle, N-S
    // would be 133.25 units against a ruler of 16.65 and read 80.03 mm, so the 1e-9 tolerance
    // holds only if the image size is used.
    for (const mVOrientRect& rect : {shown(1500, 1000, 0.0), shown(750, 500, 0.0),
                                     shown(500, 333, 0.0), shown(500, 333, -70.0)})
    {
        mVCephMeasure m;
        m.PrepareCandidate(mVCephMeasure::Jarabak);
        m.SetImageRect(rect);
        // Supplies the pixel size the fractions refer to: the ruler spans 0.05 of the height, 0.05
        // * 1000 = 50 pixels.
        m.SetImageSize(1500.0, 1000.0);
        m.AddMeasurePoint(mVImagePoint(19, 0.10, 0.10));
        m.AddMeasurePoint(mVImagePoint(20, 0.10, 0.15));
        m.AddMeasurePoint(mVImagePoint(21, 0.20, 0.30));
        m.AddMeasurePoint(mVImagePoint(22, 0.36, 0.62));
        m.AddMeasurePoint(mVImagePoint(23, 0.68, 0.26));
        m.Compute();
        EXPECT_NEAR(Item(m, 7).GetValue(), 80.0, 1e-9);
        EXPECT_NEAR(Item(m, 8).GetValue(), 120.0, 1e-9);
        // From S the directions are (-240, -320) to N and (480, -360) to Ar. Their dot product is
        // -115200 + 115200 = 0, hence 90 degrees.
        EXPECT_NEAR(Item(m, 1).GetValue(), 90.0, 1e-9);
    }
}

TEST(mVCephMeasure, ComputeAgainFollowsMovedLandmarks)
{
    mVCephMeasure m = Prepared(mVCephMeasure::Jarabak);
    m.AddMeasurePoint(AtScreen(19, 100, 100));
    m.AddMeasurePoint(AtScreen(20, 100, 150));
    m.AddMeasurePoint(AtScreen(21, 200, 300));
    m.AddMeasurePoint(AtScreen(22, 260, 380));
    m.Compute();
    // Takes fractions, so the screen point (200, 350) is converted by hand as in AtScreen. It lies
    // 50 units from landmark 21, the same length as the ruler, and must read 10 mm.
    m.SetMeasurePoint(22, (200 - 40) / 1024.0, (350 - 30) / 1024.0);
    EXPECT_DOUBLE_EQ(Item(m, 7).GetValue(), 20.0); // not before the next Compute
    m.Compute();
    EXPECT_DOUBLE_EQ(Item(m, 7).GetValue(), 10.0);
}

TEST(mVCephMeasure, RatioOverAZeroLengthHasNoValue)
{
    // Jarabak 14 = item 7 / item 10; item 10 of zero length (gonion on menton).
    mVCephMeasure m = Prepared(mVCephMeasure::Jarabak);
    m.AddMeasurePoint(AtScreen(21, 200, 300));
    m.AddMeasurePoint(AtScreen(22, 260, 380));
    m.AddMeasurePoint(AtScreen(24, 400, 400));
    m.AddMeasurePoint(AtScreen(25, 400, 400));
    m.Compute();
    EXPECT_TRUE(Item(m, 7).IsValid());
    // A zero length is a proper value of a distance item. Only the ratio that would divide by it
    // loses its value.
    EXPECT_TRUE(Item(m, 10).IsValid());
    EXPECT_FALSE(Item(m, 14).IsValid());
}

TEST(mVCephMeasure, ItemWithTooFewLandmarksForItsKindNeverComputes)
{
    // The two analyses that contain item 54.
    for (auto mode : {mVCephMeasure::WestChina, mVCephMeasure::SHNH})
    {
        mVCephMeasure m = Prepared(mode);
        PlaceAll(m);
        m.Compute();
        // Along-line items need four landmarks, two for the distance and two for the direction.
        // This one defines three, so it stays invalid even with all of them placed.
        EXPECT_EQ(Item(m, 54).GetRelyPoint().size(), 3u);
        EXPECT_FALSE(Item(m, 54).IsValid());
    }
}

TEST(mVCephMeasure, DownsABPlaneAngleAlwaysShowsTheUpwardMark)
{
    // Its normal range is negative while line angles are never negative, even for parallel
    // lines (0 degrees).
    mVCephMeasure m = Prepared(mVCephMeasure::Downs);
    // Both lines, 31-36 and 21-16, run straight down, so the angle between them is 0. That is
    // still above the upper bound of -1.7, which gives the mark. No ruler is placed because angles
    // don't depend on the scale.
    m.AddMeasurePoint(AtScreen(31, 100, 100));
    m.AddMeasurePoint(AtScreen(36, 100, 200));
    m.AddMeasurePoint(AtScreen(21, 300, 100));
    m.AddMeasurePoint(AtScreen(16, 300, 400));
    m.Compute();
    ASSERT_TRUE(Item(m, 56).IsValid());
    EXPECT_DOUBLE_EQ(Item(m, 56).GetValue(), 0.0);
    EXPECT_EQ(Item(m, 56).GetValueStr(), "0.0\u00B0  \u2191");
    EXPECT_EQ(Item(m, 56).GetRangeStr(), "-7.3--1.7");
}

TEST(mVCephMeasure, AModeOutsideTheAnalysesKeepsOnlyTheRuler)
{
    mVCephMeasure m;
    m.PrepareCandidate(mVCephMeasure::Jarabak);
    // The second call must replace the list, not add to it: Jarabak's fifteen items disappear, and
    // the ruler is created even for a mode that has no table.
    m.PrepareCandidate(static_cast<mVCephMeasure::CephMeasureMode>(9));
    ASSERT_EQ(m.GetResult().size(), 1u);
    EXPECT_EQ(m.GetResult()[0].GetItemName(), 0);
}

TEST(mVCephMeasure, NewMeasureHasNoItemsAndComputesNothing)
{
    mVCephMeasure m;
    EXPECT_EQ(m.GetMeasureType(), CephalometricMeasure);
    m.AddMeasurePoint(AtScreen(19, 100, 100));
    m.Compute();
    EXPECT_TRUE(m.GetResult().empty());
    // Without a selected analysis no landmark is asked for, so none can be missing. Not even the
    // ruler exists, as the null result for name 0 shows.
    EXPECT_TRUE(m.IsComplete());
    EXPECT_EQ(m.GetMeasureItem(0), nullptr);
}

TEST(mVCephMeasure, SwitchingAnalysisKeepsTheLandmarks)
{
    mVCephMeasure m = Prepared(mVCephMeasure::Jarabak);
    PlaceAll(m);
    // Switching rebuilds the items but leaves the landmarks alone. The new items have no values
    // until Compute is called again, which the last check relies on.
    m.PrepareCandidate(mVCephMeasure::Wits);
    EXPECT_EQ(m.GetMeasurePoint().size(), kLandmarks.size());
    EXPECT_EQ(m.GetMode(), mVCephMeasure::Wits);
    EXPECT_EQ(m.GetMeasureItem(1), nullptr); // not an item of Wits
    // Fatal, because the next line dereferences the pointer.
    ASSERT_NE(m.GetMeasureItem(66), nullptr);
    EXPECT_FALSE(m.GetMeasureItem(66)->IsValid());
}

TEST(mVCephMeasure, CopyCarriesLandmarksRectangleModeAndItems)
{
    mVCephMeasure m = Prepared(mVCephMeasure::Tweed);
    PlaceAll(m);
    m.Compute();
    const mVCephMeasure copy = m;
    EXPECT_EQ(copy.GetMode(), mVCephMeasure::Tweed);
    EXPECT_EQ(copy.GetMeasurePoint().size(), kLandmarks.size());
    EXPECT_TRUE(copy.GetImageRect().GetCornerPoint() == m.GetImageRect().GetCornerPoint());
    // The ruler and Tweed's three items. The copy is never computed itself, so the value compared
    // below must have been copied.
    ASSERT_EQ(copy.GetResult().size(), 4u);
    EXPECT_DOUBLE_EQ(copy.GetResult()[1].GetValue(), m.GetResult()[1].GetValue());
}

// Reduces segments to plain tag pairs that GoogleTest can compare and print. It also checks on the
// way that segments arrive without highlight, which is left to the caller to set.
std::vector<std::pair<ImagePointTag, ImagePointTag>> Pairs(const std::vector<ItemSegment>& s)
{
    std::vector<std::pair<ImagePointTag, ImagePointTag>> pairs;
    for (const ItemSegment& seg : s)
    {
        EXPECT_FALSE(seg.IsHighlight());
        pairs.emplace_back(seg.GetPointTagFrom(), seg.GetPointTagTo());
    }
    return pairs;
}

struct SegmentCase
{
    mVCephMeasure::CephMeasureMode mode;
    MeasureItemName name;
    // Expected in exactly this sequence, smaller tag first within a pair, as ItemSegment stores
    // it.
    std::vector<std::pair<ImagePointTag, ImagePointTag>> pairs;
};

TEST(mVCephMeasure, SegmentsOfEachKind)
{
    // An angle gives its two sides sorted by tag: item 4, {23, 24, 21}, yields 21-24 and then
    // 23-24. A sum joins the sides of its items in turn and keeps repeats, so 22-23 and 23-24
    // appear twice. The ratio shows that there is no sorting across items: 22-24 of item 12 stays
    // ahead of 21-25 of item 11.
    const SegmentCase cases[] = {
        {mVCephMeasure::Jarabak, 7, {{21, 22}}},           // distance
        {mVCephMeasure::Jarabak, 4, {{21, 24}, {23, 24}}}, // angle, pairs by tag
        {mVCephMeasure::Jarabak, 6, {{21, 22}, {22, 23}, {22, 23}, {23, 24}, {23, 24}, {24, 25}}},
        {mVCephMeasure::Jarabak, 13, {{22, 24}, {21, 25}}},   // ratio: item 12, then 11
        {mVCephMeasure::WestChina, 50, {{13, 14}, {43, 48}}}, // four-landmark line angle
        {mVCephMeasure::WestChina, 22, {}},                   // six-landmark line angle
        {mVCephMeasure::WestChina, 31, {}},                   // across a line
        {mVCephMeasure::WestChina, 19, {}},                   // along a line
        {mVCephMeasure::WestChina, 46, {}},                   // point to line
        {mVCephMeasure::WestChina, 34, {}},                   // length ratio
        {mVCephMeasure::WestChina, 54, {}},                   // never valid
        {mVCephMeasure::Wits, 1, {}},                         // not in the analysis
    };
    for (const SegmentCase& c : cases)
    {
        mVCephMeasure m = Prepared(c.mode);
        PlaceAll(m);
        // Needed before asking for segments, since items without a value give none.
        m.Compute();
        // A marker at the front shows whether the call keeps what is already in the vector. It is
        // removed before the comparison.
        std::vector<ItemSegment> out{ItemSegment(1, 2)};
        m.GetMeasureSegment(c.name, out);
        ASSERT_FALSE(out.empty());
        EXPECT_EQ(out.front().GetPointTagFrom(), 1); // appended, not replaced
        out.erase(out.begin());
        EXPECT_EQ(Pairs(out), c.pairs) << "item " << c.name;
    }
}

TEST(mVCephMeasure, InvalidItemHasNoSegments)
{
    mVCephMeasure m = Prepared(mVCephMeasure::Jarabak);
    std::vector<ItemSegment> out;
    // Nothing has been placed or computed. Item 7 is refused directly, and item 6 covers the path
    // through other items.
    m.GetMeasureSegment(7, out);
    m.GetMeasureSegment(6, out);
    EXPECT_TRUE(out.empty());
}

TEST(mVCephMeasure, EveryLandmarkIsRed)
{
    const mVCephMeasure m;
    // The tags 0 and 77 are not among the placed landmarks, and no analysis is selected, so the
    // colour must depend on neither.
    for (ImagePointTag tag : {0, 19, 21, 48, 77})
    {
        const mVColor c = m.GetPointColor(tag);
        EXPECT_EQ(std::vector<int>({c.GetR(), c.GetG(), c.GetB(), c.GetA()}),
                  std::vector<int>({255, 0, 0, 255}));
    }
}
} // namespace
