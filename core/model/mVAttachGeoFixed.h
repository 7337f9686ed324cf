#pragma once
// A library attachment shape read from an "mva" file: its id in the library, a placement
// frame whose Z axis is the height direction, and a convexity.

#include "core/mVCoreExport.h"
#include "core/model/mVAttachGeo.h"
#include "math/mVFrame.h"

#include <cstdint>
#include <iosfwd>
#include <string>

class MV_CORE_EXPORT mVAttachGeoFixed : public mVAttachGeo
{
public:
    // Empty id, all-zero frame, convexity 0.
    mVAttachGeoFixed() = default;
    mVAttachGeoFixed(const mVAttachGeoFixed& other) = default;
    mVAttachGeoFixed& operator=(const mVAttachGeoFixed& other) = default;
    ~mVAttachGeoFixed() override;

    // The record a plan embeds: the attachment id as one string. The rest comes from the
    // library by that id.
    void Write(std::ostream& out, int32_t version) const override;
    // False (stream failed, id unchanged) when the string cannot be read.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;

    const mVFrame& GetFrame() const override { return m_frame; }
    void SetFrame(const mVFrame& frame) { m_frame = frame; }
    // The frame moved along Z so that its origin lies depth below the highest vertex (the
    // highest signed height above the frame plane, 0 when none lies above it).
    mVFrame GetFrame(double depth) const;
    // The frame moved by offset along its Z axis.
    mVFrame GetMoveFrame(double offset) const;

    const std::string& GetAttachId() const { return m_attachId; }
    void SetAttachId(const std::string& id) { m_attachId = id; }
    double GetConvexity() const { return m_convexity; }
    void SetConvexity(double convexity) { m_convexity = convexity; }

    // A whole attachment file: guard (type 4, "1.0"), mesh record, kind, menu name, id,
    // frame, convexity, all with version 0 and no model. LoadAtt is false for an extension
    // other than "mva" (any case), a refused file or a record that cannot be read whole (the
    // shape then keeps its content). SaveAtt writes nothing for a wrong extension and
    // reports whether the file was written.
    bool LoadAtt(const std::string& path);
    bool SaveAtt(const std::string& path) const;
    // The same layout from the bytes of a whole file; the length word and header are skipped
    // unchecked. False when the content cannot be read whole, with the refusal line of
    // mVStreamIO on a stream named "stream".
    bool LoadString(const std::string& content);

private:
    bool ReadAttBody(std::istream& in);
    void WriteAttBody(std::ostream& out) const;

    std::string m_attachId;
    mVFrame m_frame;
    double m_convexity = 0.0;
};
