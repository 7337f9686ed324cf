#pragma once
// A mesh with texture coordinates on its vertices, its texture image and file name, and the
// jaw it belongs to; written as a binary little-endian PLY.

#include "core/mVCoreExport.h"
#include "core/mesh/mVMesh.h"

#include <memory>
#include <string>

class mVImage;
class mVJaw;

class MV_CORE_EXPORT mVTextureMesh : public mVMesh
{
public:
    mVTextureMesh();
    // Owns an image: not copied (the system never copies a textured mesh).
    mVTextureMesh(const mVTextureMesh&) = delete;
    mVTextureMesh& operator=(const mVTextureMesh&) = delete;
    // Deletes the image it holds.
    ~mVTextureMesh() override;

    ObjectType GetObjectType() const override { return TEXTURE_MESH_TYPE; }

    // The vertices' u and v are valid.
    bool HasUV() const { return m_bHasUV; }
    void SetHasUv(bool on) { m_bHasUV = on; }
    // Lent; null when there is none.
    mVImage* GetImage() const { return m_image.get(); }
    // Takes ownership of image (deleting the one held before, unless it is the same).
    void SetImage(mVImage* image);
    std::string GetTexture() const { return m_texture; }
    void SetTexture(const std::string& name) { m_texture = name; }
    // The jaw the mesh belongs to; not owned, null when none.
    mVJaw* GetParent() const { return m_parent; }
    void SetParent(mVJaw* parent) { m_parent = parent; }
    // The parent jaw's upper flag; false without a parent.
    bool IsUpper() const;

    // Binary little-endian PLY: x y z and u v per vertex when HasUV, else x y z and the vertex
    // colours when the mesh has any (a vertex without an entry gets opaque black, which is
    // entered into the map), else x y z; faces as uint8 3 and three int32. True when the
    // file was written completely; on failure no partial file is left.
    bool SaveAsPlyFile(const std::string& path);

private:
    bool m_bHasUV = false;
    std::unique_ptr<mVImage> m_image;
    std::string m_texture;
    mVJaw* m_parent = nullptr;
};
