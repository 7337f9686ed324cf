#pragma once
// One measurement item of a cephalometric analysis: how it is computed from landmarks (or
// from other items), its normal range and its last computed value.

#include "core/mVCoreExport.h"
#include "core/model/mVImageMeasureTypes.h"

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

// How an item is computed; P0, P1, ... are its landmarks in their listed order. Lengths are
// millimetres once the measure's ruler is placed, angles degrees (0 to 180).
enum MeasureType : int32_t
{
    MeasureDistance = 0,    // |P0 P1|
    MeasureAngle = 1,       // angle at P1 between P0 and P2
    MeasureRatio = 2,       // first item / second item
    MeasureSum = 3,         // sum of the items
    MeasureAlongLine = 4,   // |P0 P1| projected onto the line P2 P3
    MeasureAcrossLine = 5,  // |P0 P1| projected across the line P2 P3
    MeasurePointToLine = 6, // distance of P0 from the line P1 P2
    MeasureLengthRatio = 7, // percent of two lengths (4 or 6 landmarks)
    MeasureLineAngle = 8    // angle between two lines (4 or 6 landmarks)
};

class MV_CORE_EXPORT mVCephItem
{
public:
    mVCephItem(MeasureItemName name, MeasureType kind, double low, double high);
    // refs fill the item list for kinds 2 and 3 and the landmark list for the other kinds.
    mVCephItem(MeasureItemName name, MeasureType kind, double low, double high,
               std::initializer_list<int32_t> refs);

    MeasureItemName GetItemName() const { return m_name; }
    MeasureType GetMeasureType() const { return m_kind; }
    double GetLow() const { return m_low; }
    double GetHigh() const { return m_high; }

    // Both append.
    void SetTags(const std::vector<ImagePointTag>& tags);
    void SetNames(const std::vector<MeasureItemName>& names);
    const std::vector<ImagePointTag>& GetRelyPoint() const { return m_tags; }
    const std::vector<MeasureItemName>& GetRelyItem() const { return m_items; }

    double GetValue() const { return m_value; }
    void SetValue(double value) { m_value = value; }
    bool IsValid() const { return m_bValid; }
    void SetValid(bool valid) { m_bValid = valid; }

    // The normal range as shown: "%.2lf" of low when high < low (kinds 2 and 7, a range open
    // upwards), else "%.2lf-%.2lf"; "%.1lf-%.1lf" for the other kinds.
    std::string GetRangeStr() const;
    // The value with its unit ("mm", "°" or none), followed by "  ↓" below the range or
    // "  ↑" above a closed range. Validity is not consulted.
    std::string GetValueStr() const;

private:
    MeasureItemName m_name;
    MeasureType m_kind;
    std::vector<ImagePointTag> m_tags;
    std::vector<MeasureItemName> m_items;
    bool m_bValid = false;
    double m_value = 0.0;
    double m_low;
    double m_high;
};
