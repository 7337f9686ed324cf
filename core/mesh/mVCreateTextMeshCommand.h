#pragma once
// A solid mesh of one line of text: the glyph outlines of the font file named by the common
// cache, triangulated, laid side by side, extruded and centred on the origin in x and y.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"

#include <memory>
#include <string>

class mVMesh;

class MV_CORE_EXPORT mVCreateTextMeshCommand : public mVCommand
{
public:
    // One byte per character; size in points (1/72 inch). Opens the font file of
    // mVCommonCache; a font that does not open shows as a failed Execute.
    mVCreateTextMeshCommand(const std::string& text, double size);
    mVCreateTextMeshCommand(const mVCreateTextMeshCommand&) = delete;
    mVCreateTextMeshCommand& operator=(const mVCreateTextMeshCommand&) = delete;
    // Releases the font; the result mesh belongs to the caller.
    ~mVCreateTextMeshCommand() override;

    // Millimetres between neighbouring characters (0.2 unless set).
    void SetTextGap(double gap) { m_textGap = gap; }
    // Thickness of the solid in millimetres (1.0 unless set).
    void SetExtrudeDepth(double depth) { m_extrudeDepth = depth; }

    // Builds the solid; a blank advances without triangles. False, no result, when the font
    // is missing, a glyph does not load, or a glyph outline cannot be triangulated (fewer
    // than three points, all on one line). An empty text gives an empty mesh.
    bool Execute() override;
    // Null until Execute succeeds; the caller takes it over.
    mVMesh* GetResultMesh() const { return m_mesh; }
    // Extents of the result's bounding box in x, y and z; after a successful Execute.
    void GetTextMeshSize(double* size) const;

private:
    struct Font;

    // Whether the character's inner contours are counters left open.
    static bool HasInnerHole(char c);

    std::unique_ptr<Font> m_font;
    std::string m_text;
    double m_size;
    double m_textGap = 0.2;
    double m_extrudeDepth = 1.0;
    mVMesh* m_mesh = nullptr;
};
