#pragma once
// A pair of landmarks to draw for a measurement item, the smaller tag first.

#include "core/model/mVImageMeasureTypes.h"

#include <utility>

class ItemSegment
{
public:
    ItemSegment(ImagePointTag a, ImagePointTag b) : m_from(a < b ? a : b), m_to(a < b ? b : a) {}

    ImagePointTag GetPointTagFrom() const { return m_from; }
    ImagePointTag GetPointTagTo() const { return m_to; }
    bool IsHighlight() const { return m_bHighlight; }
    void SetHighlight(bool highlight) { m_bHighlight = highlight; }

    // By first tag, then by second tag.
    bool operator<(const ItemSegment& other) const
    {
        return std::make_pair(m_from, m_to) < std::make_pair(other.m_from, other.m_to);
    }

private:
    ImagePointTag m_from;
    ImagePointTag m_to;
    bool m_bHighlight = false;
};
