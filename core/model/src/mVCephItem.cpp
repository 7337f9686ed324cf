/*
 * Describes one measurement by its kind, its range and the image points or other items it relies
 * on, and formats range and value as text.
 */
#include "core/model/mVCephItem.h"

#include <cstdio>

namespace
{
std::string Format(const char* format, double a)
{
    char text[64];
    std::snprintf(text, sizeof(text), format, a);
    return text;
}

std::string Format(const char* format, double a, double b)
{
    char text[96];
    std::snprintf(text, sizeof(text), format, a, b);
    return text;
}

bool IsRatio(MeasureType kind)
{
    return kind == MeasureRatio || kind == MeasureLengthRatio;
}
} // namespace

mVCephItem::mVCephItem(MeasureItemName name, MeasureType kind, double low, double high)
    : m_name(name), m_kind(kind), m_low(low), m_high(high)
{
}

mVCephItem::mVCephItem(MeasureItemName name, MeasureType kind, double low, double high,
                       std::initializer_list<int32_t> refs)
    : mVCephItem(name, kind, low, high)
{
    // These two kinds are built from other items, so refs holds item names; for the other kinds,
    // MeasureLengthRatio included, it holds point tags.
    if (kind == MeasureRatio || kind == MeasureSum)
        m_items.assign(refs);
    else
        m_tags.assign(refs);
}

void mVCephItem::SetTags(const std::vector<ImagePointTag>& tags)
{
    // Tags are appended to those given at construction, and their order matters to whoever
    // evaluates the item.
    m_tags.insert(m_tags.end(), tags.begin(), tags.end());
}

void mVCephItem::SetNames(const std::vector<MeasureItemName>& names)
{
    m_items.insert(m_items.end(), names.begin(), names.end());
}

std::string mVCephItem::GetRangeStr() const
{
    if (!IsRatio(m_kind))
        return Format("%.1lf-%.1lf", m_low, m_high);
    // A high limit below the low one marks a single reference value: low 0.65 with high 0 prints
    // 0.65 alone.
    if (m_high < m_low)
        return Format("%.2lf", m_low);
    return Format("%.2lf-%.2lf", m_low, m_high);
}

std::string mVCephItem::GetValueStr() const
{
    std::string text;
    switch (m_kind)
    {
    case MeasureDistance:
    case MeasureAlongLine:
    case MeasureAcrossLine:
    case MeasurePointToLine:
        text = Format("%.1lfmm", m_value);
        break;
    case MeasureAngle:
    case MeasureSum:
    case MeasureLineAngle:
        text = Format("%.1lf\u00B0", m_value);
        break;
    default:
        text = Format("%.2lf", m_value);
        break;
    }
    // With a range of 80 to 84, 78 gets the down arrow and 86 the up arrow. The up arrow needs a
    // real range, so an item with a single reference value is never marked as too high.
    if (m_value < m_low)
        text += "  \u2193";
    else if (m_low < m_high && m_value > m_high)
        text += "  \u2191";
    return text;
}
