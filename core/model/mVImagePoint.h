#pragma once
// A tagged landmark on a 2D image.

#include "core/mVCoreExport.h"
#include "core/model/mVImageMeasureTypes.h"
#include "kit/mVColor.h"

#include <iosfwd>

// x and y are kept as the caller gives them (the cephalometric measure reads them as fractions
// of its image rectangle). Record: 20 bytes, int32 tag, double x, double y; the visible flag
// and the colour are not stored.
class MV_CORE_EXPORT mVImagePoint
{
public:
    mVImagePoint() = default;
    mVImagePoint(ImagePointTag tag, double x, double y) : m_tag(tag), m_x(x), m_y(y) {}

    ImagePointTag GetTag() const { return m_tag; }
    double X() const { return m_x; }
    double Y() const { return m_y; }
    void Set(double x, double y)
    {
        m_x = x;
        m_y = y;
    }
    bool IsVisible() const { return m_bVisible; }
    void SetVisible(bool visible) { m_bVisible = visible; }
    const mVColor& GetColor() const { return m_color; }
    void SetColor(const mVColor& color) { m_color = color; }

    void Write(std::ostream& out) const;
    // Returns true whatever the stream's state; a field that could not be read keeps its value.
    bool Read(std::istream& in);

private:
    ImagePointTag m_tag = 0;
    double m_x = 0.0;
    double m_y = 0.0;
    bool m_bVisible = true;
    mVColor m_color; // opaque black
};
