#pragma once
// The cephalometric measure on a lateral X-ray: landmarks placed on the image, one of nine
// analyses whose items are computed from them, lengths scaled by the 10 mm ruler (landmarks
// 19 and 20).

#include "core/mVCoreExport.h"
#include "core/model/ItemSegment.h"
#include "core/model/mVCephItem.h"
#include "core/model/mVImageMeasure.h"
#include "kit/mVOrientRect.h"

#include <vector>

class mVPoint;

// Only the landmarks are stored (the measure record); the analysis, the image rectangle, the
// image size and the items are set again after reading: PrepareCandidate, SetImageRect,
// SetImageSize, then Compute.
class MV_CORE_EXPORT mVCephMeasure : public mVImageMeasure
{
public:
    enum CephMeasureMode : int32_t
    {
        Jarabak = 0,
        Ricketts = 1,
        WestChina = 2,
        Downs = 3,
        Steiner = 4,
        Tweed = 5,
        Wits = 6,
        PKU = 7,
        SHNH = 8
    };

    mVCephMeasure() : mVImageMeasure(CephalometricMeasure) {}

    // Every landmark tag the items use, ascending, each once.
    void GetCandidatePoints(std::vector<ImagePointTag>& out) const override;
    // Red for every tag.
    mVColor GetPointColor(ImagePointTag tag) const override;

    // The rectangle of the image on screen; landmark x and y are fractions along its sides.
    void SetImageRect(const mVOrientRect& rect) { m_imageRect = rect; }
    const mVOrientRect& GetImageRect() const { return m_imageRect; }
    // The image's own size in pixels. Items are measured between the landmarks' pixels on
    // the image (GetPixelPoint), so where, how large and how turned the image is shown
    // changes no result. Without a size the rectangle's side lengths stand in for it.
    void SetImageSize(double width, double height);
    // Selects the analysis and rebuilds the items: the ruler item (name 0) and the items of
    // the analysis, all invalid. A mode outside 0 to 8 leaves only the ruler item.
    void PrepareCandidate(CephMeasureMode mode);
    CephMeasureMode GetMode() const { return m_mode; }

    // Computes every item. An item whose landmarks are not all placed, that lists fewer
    // landmarks than its kind uses, or whose divisor is zero (a ruler of length 0, a ratio
    // over zero) stays invalid, so no value is NaN or infinite.
    void Compute();
    const std::vector<mVCephItem>& GetResult() const { return m_items; }
    // The first item of that name, lent; null when the analysis has none.
    const mVCephItem* GetMeasureItem(MeasureItemName name) const;
    // Appends the landmark pairs to draw for a valid item; ratios and sums append those of
    // the items they use.
    void GetMeasureSegment(MeasureItemName name, std::vector<ItemSegment>& out) const;

private:
    // The item's landmarks as pixel points of the image; false when one is missing.
    bool ItemPoints(const mVCephItem& item, std::vector<mVPoint>& points) const;
    // Millimetres from image units through the ruler item, when it has a value.
    void ScaleLengths();
    // A ratio or sum from the items it names; false when it has no value.
    bool ComputeFromItems(const mVCephItem& item, double& value) const;

    mVOrientRect m_imageRect;
    double m_imageWidth = 0.0; // 0 until SetImageSize
    double m_imageHeight = 0.0;
    CephMeasureMode m_mode = Jarabak;
    std::vector<mVCephItem> m_items;
};
