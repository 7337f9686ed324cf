#pragma once
// Reading STL (binary and ASCII) and ASCII PLY files into meshes, and writing binary STL.

#include "core/mVCoreExport.h"
#include "kit/mVColor.h"
#include "math/mVPoint.h"

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class mVMesh;

// One face read from a PLY file: three vertex indices in order.
struct Triangle
{
    int32_t v[3] = {0, 0, 0};
};

class MV_CORE_EXPORT mVReadWriteFile
{
public:
    mVReadWriteFile() = default;
    ~mVReadWriteFile() = default;

    // A new mesh from an STL file: binary exactly when its size is 84 + 50 n, else ASCII.
    // Null when the file cannot be opened (a folder or pipe included) or does not hold a
    // complete STL (a short binary file, ASCII text that is not solid / facets / endsolid, a
    // vertex line without exactly three numbers). Only the first ASCII solid is read; one
    // whose first facet line is no facet gives an empty mesh.
    std::unique_ptr<mVMesh> ReadSTL(const std::string& path) const;
    // A new mesh from a binary STL starting at position 0 of the stream; null when the
    // stream does not hold exactly one complete binary STL.
    std::unique_ptr<mVMesh> ReadSTL(std::istream& stream) const;
    // A new mesh with per-vertex colours from an ASCII PLY (x y z red green blue per vertex,
    // a count and three indices per face). A PLY that is not ASCII, or whose header counts
    // no vertex or no face (a point cloud), gives an empty mesh; null when the file cannot be
    // opened (a folder or pipe included), its header counts exceed what its bytes can hold,
    // or a vertex or face line does not hold exactly the expected numbers. Out-of-range
    // faces are skipped.
    std::unique_ptr<mVMesh> ReadPLY(const std::string& path) const;
    // A binary STL of the triangles formed by consecutive triples of corners, each record
    // with the normal (1, 0, 0). False, and no file touched, when the count is not a
    // multiple of 3; false, and no partial file left, when writing fails.
    bool WriteSTL(const std::string& path, const std::vector<mVPoint>& corners) const;

private:
    // The readers of a file's text, read once by the public readers.
    bool ReadStlText(std::string_view content, std::vector<mVPoint>& corners) const;
    bool ReadPlyText(std::string_view content, std::vector<mVPoint>& points,
                     std::vector<mVColor>& colours, std::vector<Triangle>& faces) const;
};
