#pragma once
// The base of the 2D image measures: a kind and a list of landmarks, with the workflow that
// says which landmark the user places next.

#include "core/mVCoreExport.h"
#include "core/model/mVImageMeasureTypes.h"
#include "core/model/mVImagePoint.h"
#include "kit/mVColor.h"

#include <iosfwd>
#include <vector>

class mVPoint;
class mVVector;

// Record: int32 landmark count n, then n landmark records (mVImagePoint). The version tag
// passed to Write and Read is not consulted.
class MV_CORE_EXPORT mVImageMeasure
{
public:
    explicit mVImageMeasure(ImageMeasureType type) : m_type(type) {}
    mVImageMeasure(const mVImageMeasure&) = default;
    mVImageMeasure& operator=(const mVImageMeasure&) = default;
    virtual ~mVImageMeasure() = default;

    // Appends the tags this measure asks for, in the order they are placed; out is not
    // emptied first. The base asks for none.
    virtual void GetCandidatePoints(std::vector<ImagePointTag>& out) const;
    // Drawing colour of a landmark; black in the base.
    virtual mVColor GetPointColor(ImagePointTag tag) const;
    virtual void Write(std::ostream& out, int versionTag) const;
    // A negative count reads as an empty list. False, with the stream failed and the landmarks
    // unchanged, when the count promises more records than the stream holds or the stream
    // ends early. Every landmark read takes this measure's colour for its tag.
    virtual bool Read(std::istream& in, int versionTag);

    // Appends a copy; a tag already present is not looked for.
    void AddMeasurePoint(const mVImagePoint& point) { m_points.push_back(point); }
    // Moves the first landmark with that tag; nothing happens when there is none.
    void SetMeasurePoint(ImagePointTag tag, double x, double y);
    void SetMeasurePoint(const std::vector<mVImagePoint>& points) { m_points = points; }
    // index must lie in [0, landmark count).
    const mVImagePoint& GetMeasurePoint(int index) const;
    std::vector<mVImagePoint>& GetMeasurePoint() { return m_points; }
    const std::vector<mVImagePoint>& GetMeasurePoint() const { return m_points; }
    std::vector<mVImagePoint> GetMeasurePoints() const { return m_points; }

    ImageMeasureType GetMeasureType() const { return m_type; }
    void SetMeasureType(ImageMeasureType type) { m_type = type; }

    // Index of the first landmark with that tag, -1 when none.
    int TryFindPoint(ImagePointTag tag) const;
    // The first candidate without a landmark; 0 when every candidate is placed or there is
    // none. Landmarks of other tags do not matter.
    ImagePointTag GetNextPointTag() const;
    bool IsComplete() const { return GetNextPointTag() == 0; }

    // Where the first landmark of that tag lies on the image itself, width x height pixels:
    // (x width, y height, 0). Measuring there, never on the screen, keeps every result the
    // same wherever and however large the image is shown. False when none is placed, or when
    // its position is not a number or lies beyond the int range of pixels (landmarks come
    // from files).
    bool GetPixelPoint(ImagePointTag tag, double width, double height, mVPoint& point) const;
    // On that image, the unit direction from landmark first to landmark second and its
    // perpendicular (-u.y, u.x), y growing downwards; false unless both are placed apart.
    bool GetPixelAxes(ImagePointTag first, ImagePointTag second, double width, double height,
                      mVVector& u, mVVector& v) const;

private:
    ImageMeasureType m_type;
    std::vector<mVImagePoint> m_points;
};
