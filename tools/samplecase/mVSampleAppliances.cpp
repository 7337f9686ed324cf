#include "tools/samplecase/mVSampleAppliances.h"

#include "core/model/mVAttachGeoFixed.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVIDBFixture.h"
#include "kit/mVUtility.h"
#include "math/mVFrame.h"
#include "tools/samplecase/StoredZip.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <random>

namespace
{
struct AttachmentKind
{
    const char* id;
    const char* menu;
    double extents[3]; // mesiodistal, occlusogingival, height (mm)
};

// Common composite attachments: rectangles of a few sizes and a bevel stand-in.
const AttachmentKind kAttachments[] = {
    {"RECT-3x2x1", "矩形附件 3x2", {3.0, 2.0, 1.0}},
    {"RECT-4x2x1", "矩形附件 4x2", {4.0, 2.0, 1.0}},
    {"VRECT-2x3x1", "竖矩形附件 2x3", {2.0, 3.0, 1.0}},
    {"BEVEL-3x2x1.5", "斜面附件", {3.0, 2.0, 1.5}},
};

// A box standing on z = 0 of the frame: centred in x and y, from 0 to height in z. Faces
// looking down (their normal against +z) get the given style.
std::unique_ptr<mVMesh> StandingBox(const double extents[3], FaceStyle_e bottomStyle)
{
    const mVFrame centre(mVPoint(0, 0, extents[2] / 2.0), mVVector(1, 0, 0), mVVector(0, 1, 0));
    auto box = mVMesh::CreateBoxMesh(centre, extents);
    box->CalculateFaceNormal();
    for (mVFace& face : box->GetFaces())
        if (face.GetNormal().Dot(mVVector(0, 0, 1)) < -0.5)
            face.SetFaceStyle(bottomStyle);
    box->CalculateBox();
    return box;
}

// A closed tetrahedron standing on y = 2.5 with its apex at y = 3.5 above (x, z); the three
// faces around the apex are a bonding foot.
void AddFoot(mVMesh& mesh, double x, double z)
{
    const int32_t b0 = mesh.AddVertex(mVPoint(x - 0.3, 2.5, z - 0.3));
    const int32_t b1 = mesh.AddVertex(mVPoint(x + 0.3, 2.5, z - 0.3));
    const int32_t b2 = mesh.AddVertex(mVPoint(x, 2.5, z + 0.3));
    const int32_t apex = mesh.AddVertex(mVPoint(x, 3.5, z));
    mesh.AddFace(b0, b1, b2, FACE_STYLE_NORMAL);
    mesh.AddFace(b1, b0, apex, FACE_STYLE_FIXTURE_FOOT);
    mesh.AddFace(b2, b1, apex, FACE_STYLE_FIXTURE_FOOT);
    mesh.AddFace(b0, b2, apex, FACE_STYLE_FIXTURE_FOOT);
}

// The bonding fixture: a slab above the bracket and four separate feet past its occlusal
// side, two on the buccal (z = 5) and two on the lingual (z = 2) side of the frame at z = 3.5.
mVIDBFixture BondingFixture(double width)
{
    mVIDBFixture fixture;
    const mVFrame frame(mVPoint(0, 0, 3.5), mVVector(1, 0, 0), mVVector(0, 1, 0));
    const double slab[3] = {width + 2.0, 4.0, 1.0};
    std::map<int32_t, int32_t> none;
    fixture.MergeMesh(mVMesh::CreateBoxMesh(frame, slab).get(), none);
    for (const double x : {-2.5, 2.5})
        for (const double z : {5.0, 2.0})
            AddFoot(fixture, x, z);
    fixture.CalculateFaceNormal();
    fixture.CalculateBox();
    fixture.SetFrame(frame);
    return fixture;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
} // namespace

bool mVSampleAppliances::WriteAttachmentLibrary(const std::string& folder)
{
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error)
        return false;
    for (const auto& shape : AttachmentShapes())
        if (!shape->SaveAtt(folder + "/" + shape->GetAttachId() + "." +
                            mV::ConvertFileTypeExtension(mV::AttachmentFile)))
            return false;
    return true;
}

std::vector<std::unique_ptr<mVAttachGeoFixed>> mVSampleAppliances::AttachmentShapes()
{
    std::vector<std::unique_ptr<mVAttachGeoFixed>> shapes;
    for (const AttachmentKind& kind : kAttachments)
    {
        auto shape = std::make_unique<mVAttachGeoFixed>();
        shape->CopyGeometry(*StandingBox(kind.extents, FACE_STYLE_NORMAL));
        shape->SetAttachId(kind.id);
        shape->SetMenuName(kind.menu);
        shape->SetType(AttachDefault);
        // The frame sits on the bonding face; Z is the height direction.
        shape->SetFrame(mVFrame::World());
        shape->SetConvexity(0.0);
        shapes.push_back(std::move(shape));
    }
    return shapes;
}

bool mVSampleAppliances::LoadAttachmentKit()
{
    mVAttachGeoKit* kit = mVAttachGeoKit::GetInstance();
    std::error_code error;
    const std::filesystem::path scratch =
        std::filesystem::temp_directory_path(error) /
        ("mvsample-mva-" + std::to_string(reinterpret_cast<std::uintptr_t>(kit)) + "-" +
         std::to_string(std::random_device()()));
    if (error || !std::filesystem::create_directories(scratch, error))
        return false;
    bool ok = true;
    for (const auto& shape : AttachmentShapes())
    {
        if (kit->Find(shape->GetAttachId()))
            continue;
        const std::string file = (scratch / "shape.mva").string();
        ok = ok && shape->SaveAtt(file) && kit->LoadString(ReadAll(file));
    }
    std::filesystem::remove_all(scratch, error);
    return ok;
}

std::vector<std::unique_ptr<mVBracketGeo>> mVSampleAppliances::BracketShapes()
{
    std::vector<std::unique_ptr<mVBracketGeo>> shapes;
    for (const int quadrant : {1, 2, 3, 4})
        for (int unit = 1; unit <= 7; ++unit)
        {
            // Molars carry wider pads; canines and second premolars a hook.
            const double extents[3] = {unit >= 6 ? 4.0 : 3.2, 3.0, 2.0};
            auto shape = std::make_unique<mVBracketGeo>();
            shape->CopyGeometry(*StandingBox(extents, FACE_STYLE_BRACKET_BASE));
            shape->SetFDI(quadrant * 10 + unit);
            shape->SetHookFeature(unit == 3 || unit == 5);
            // Base on the pad, slot 1.5 above it with the same axes: no torque or tip.
            shape->SetBaseFrame(mVFrame::World());
            shape->SetSlotFrame(mVFrame(mVPoint(0, 0, 1.5), mVVector(1, 0, 0), mVVector(0, 1, 0)));
            shape->SetSlotPoint(mVPoint(-extents[0] / 2, 0, 1.5), mVPoint(extents[0] / 2, 0, 1.5));
            shape->SetFixture(BondingFixture(extents[0]));
            shapes.push_back(std::move(shape));
        }
    return shapes;
}

bool mVSampleAppliances::WriteBracketSystem(const std::string& mvbFolder)
{
    const std::string system = SystemName;
    const std::string staging = mvbFolder + "/." + system + "-staging";
    std::error_code error;
    std::filesystem::create_directories(staging, error);
    if (error)
        return false;

    StoredZip zip;
    zip.AddFolder(system + "/");
    bool ok = true;
    for (const auto& shape : BracketShapes())
    {
        const std::string name =
            std::to_string(shape->GetFDI()) + "." + mV::ConvertFileTypeExtension(mV::BracketFile);
        ok = ok && shape->Save(staging + "/" + name);
        if (ok)
            zip.AddFile(system + "/" + name, ReadAll(staging + "/" + name));
    }
    std::filesystem::remove_all(staging, error);
    return ok && zip.Save(mvbFolder + "/" + system);
}

bool mVSampleAppliances::Write(const std::string& root)
{
    return WriteAttachmentLibrary(root + "/mva") && WriteBracketSystem(root + "/mvb");
}
