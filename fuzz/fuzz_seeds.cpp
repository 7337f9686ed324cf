// Writes the seed corpora of the fuzz targets: small records made here with the writers of
// the libraries, and the files found under the folders given (the sample case, other
// programs' STL and PLY files, the archives of the unzip tests), each put where its reader's
// target looks.
//   molvex_fuzz_seeds CORPUS_FOLDER [SOURCE_FOLDER...]
#include "PhotoSeeds.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"
#include "core/model/CbctFixtures.h"
#include "core/model/mVCbct.h"
#include "core/model/mVGum.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "kit/mVDesWorker.h"
#include "math/mVMatrix.h"
#include "math/mVPoint.h"
#include "math/mVSplineCurve.h"
#include "tools/samplecase/mVSampleCase.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// Larger files would slow every run of their target more than they add.
constexpr std::uintmax_t kLargestSeed = 1u << 20;

// The byte of the guarded-file target that chooses kind and version (its table's order).
const std::map<std::string, char> kGuardKind = {
    {"mvd", 1}, {"mvm", 2}, {"mvp", 4}, {"mva", 5}, {"mvb", 6}};

// The target reading the whole image of each kind of file.
const std::map<std::string, std::vector<std::string>> kTargets = {
    {"stl", {"fuzz_stl_file", "fuzz_stl_stream"}},
    {"ply", {"fuzz_ply_file"}},
    {"mvd", {"fuzz_model_string"}},
    {"mvm", {"fuzz_measure_string"}},
    {"mvp", {"fuzz_plan_string"}},
    {"mvj", {"fuzz_track_jaw"}},
    {"mva", {"fuzz_attachment_shape"}},
    {"mvb", {"fuzz_bracket_shape"}},
    {"dcm", {"fuzz_dicom_file"}},
    {"zip", {"fuzz_zip_archive"}},
    {"jpg", {"fuzz_photo_reader"}},
    {"png", {"fuzz_photo_reader"}},
};

class Corpus
{
public:
    explicit Corpus(fs::path root) : m_root(std::move(root)) {}

    void Add(const std::string& target, const std::string& name, const std::string& bytes)
    {
        const fs::path folder = m_root / target;
        fs::create_directories(folder);
        std::ofstream(folder / name, std::ios::binary | std::ios::trunc) << bytes;
    }

private:
    fs::path m_root;
};

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The body of a guarded file: behind the length word and the header string.
bool GuardedBody(const std::string& file, std::string& body)
{
    if (file.size() < 8)
        return false;
    int32_t headerBytes = 0;
    std::copy_n(file.data() + 4, 4, reinterpret_cast<char*>(&headerBytes));
    const size_t start = 8 + static_cast<size_t>(headerBytes);
    if (headerBytes < 0 || start > file.size())
        return false;
    body = file.substr(start);
    return true;
}

void AddFile(Corpus& corpus, const fs::path& path)
{
    const std::string extension = Lower(path.extension().string()).substr(1);
    // The CBCT target's first byte: even frames the body, odd reads the whole image.
    if (extension == "mvt")
    {
        const std::string bytes = ReadAll(path);
        const std::string name = path.filename().string();
        std::string body;
        corpus.Add("fuzz_cbct_file", name + ".image", '\1' + bytes);
        if (GuardedBody(bytes, body))
            corpus.Add("fuzz_cbct_file", name + ".body", '\0' + body);
        return;
    }
    const auto targets = kTargets.find(extension);
    if (targets == kTargets.end())
        return;
    const std::string bytes = ReadAll(path);
    const std::string name = path.filename().string();
    for (const std::string& target : targets->second)
        corpus.Add(target, name, bytes);
    const auto kind = kGuardKind.find(extension);
    std::string body;
    if (kind != kGuardKind.end() && GuardedBody(bytes, body))
        corpus.Add("fuzz_guarded_files", name, kind->second + body);
    // The follow-up model of the progress monitor is a model file too.
    if (extension == "mvd" && !body.empty())
        corpus.Add("fuzz_monitor_file", name, body);
}

void AddFolder(Corpus& corpus, const fs::path& folder)
{
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file() && entry.path().has_extension() &&
            entry.file_size() <= kLargestSeed)
            AddFile(corpus, entry.path());
}

// A tetrahedron as STL, and as the mesh record of what the STL reader makes of it.
void AddMeshes(Corpus& corpus, const fs::path& scratch)
{
    const std::vector<mVPoint> corners = {{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 0, 0},
                                          {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0},
                                          {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const std::string path = (scratch / "tetrahedron.stl").string();
    if (!mVReadWriteFile().WriteSTL(path, corners))
        return;
    const auto mesh = mVReadWriteFile().ReadSTL(path);
    if (!mesh)
        return;
    AddFile(corpus, path);
    std::ostringstream record;
    mesh->Write(record, 0);
    corpus.Add("fuzz_mesh_record", "tetrahedron", record.str());

    corpus.Add("fuzz_ply_file", "triangle.ply",
               "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
               "property float z\nproperty uchar red\nproperty uchar green\nproperty uchar blue\n"
               "element face 1\nproperty list uchar int vertex_indices\nend_header\n"
               "0 0 0 255 0 0\n1 0 0 0 255 0\n0 1 0 0 0 255\n3 0 1 2\n");
}

// Two small CBCT files, a plain volume and a placed one whose runs pass 256 voxels, and two
// hostile ones.
void AddCbct(Corpus& corpus, const fs::path& scratch)
{
    const struct
    {
        const char* name;
        int x, y, z;
        double shift;
    } volumes[] = {{"small.mvt", 5, 4, 3, 0.0}, {"placed.mvt", 20, 16, 2, 12.5}};
    for (const auto& v : volumes)
    {
        auto volume = std::make_unique<mVCbct>();
        const int64_t count = int64_t{v.x} * v.y * v.z;
        std::unique_ptr<uint8_t[]> voxels(new uint8_t[static_cast<size_t>(count)]);
        for (int64_t i = 0; i < count; ++i)
            voxels[static_cast<size_t>(i)] = static_cast<uint8_t>((i / 7) * 30);
        volume->SetDimension(v.x, v.y, v.z);
        volume->SetImageData(std::move(voxels));
        volume->SetPixelSpacing(0.3, 0.3, 0.5);
        volume->SetCaseNo("C0001");
        mVMatrix placement = volume->GetTransform(true);
        placement[0][3] = v.shift;
        volume->SetTransform(true, placement);
        mVModel model;
        model.AddEntity(volume.release());
        const fs::path path = scratch / v.name;
        if (model.SaveCbctFile(path.string(), 0x601))
            AddFile(corpus, path);
    }
    // Short images that declare a gibibyte of voxels, as the fuzzer once found them.
    const struct
    {
        const char* name;
        int32_t x, y, z;
        size_t bytes;
    } declared[] = {{"gibibyte_cube", 1024, 1024, 1024, 420},
                    {"gibibyte_slice", 32768, 32768, 1, 412}};
    for (const auto& d : declared)
    {
        const std::string image = cbct_fixture::ShortImage(d.x, d.y, d.z, d.bytes);
        corpus.Add("fuzz_cbct_file", std::string(d.name) + ".image", '\1' + image);
        corpus.Add("fuzz_cbct_file", std::string(d.name) + ".body",
                   '\0' + cbct_fixture::RecordOf(image));
    }
}

// The upper jaw and two of its teeth of the sample case with light meshes: the model readers
// run hundreds of inputs a second on it, a few on the whole sample model.
void AddSmallModel(Corpus& corpus, const fs::path& scratch)
{
    const std::unique_ptr<mVModel> model = mVSampleCase::Build(mVSampleCaseOptions::Light());
    const std::vector<mVTooth*> teeth = model->GetTeeth();
    for (mVTooth* tooth : teeth)
        if (tooth->GetFDI() != 11 && tooth->GetFDI() != 21)
            model->DeleteEntity(tooth);
    const std::vector<mVGum*> gums = model->GetGums();
    for (mVGum* gum : gums)
        model->DeleteEntity(gum);
    model->DeleteEntity(model->GetJaw(false));
    const fs::path path = scratch / "small.mvd";
    if (model->GetTeeth().size() == 2 && model->SaveModelFile(path.string()))
        AddFile(corpus, path);
}

void AddMathRecords(Corpus& corpus)
{
    const mVMatrix shapes[] = {mVMatrix(4, 4), mVMatrix(3, 3), mVMatrix(2, 5)};
    for (const mVMatrix& m : shapes)
    {
        std::ostringstream record;
        m.Write(record);
        corpus.Add("fuzz_matrix_record",
                   std::to_string(m.GetRow()) + "x" + std::to_string(m.GetCol()), record.str());
    }
    const std::vector<mVPoint> points = {{0, 0, 0}, {1, 2, 0}, {3, 3, 1}, {5, 1, 2}, {6, 0, 0}};
    for (const bool closed : {false, true})
    {
        const auto curve = mVSplineCurve::MakeInterpolateCurve(points, closed);
        if (!curve)
            continue;
        std::ostringstream record;
        curve->Write(record);
        corpus.Add("fuzz_spline_record", closed ? "closed" : "open", record.str());
    }
}

void AddDesTexts(Corpus& corpus)
{
    const std::string key = "Mo1vexK3";
    const std::string text = "20240917#C0001#mvd#2.0#2024-09-17 10:00:00";
    corpus.Add("fuzz_des_text", "plain", key + text);
    mVDesWorker worker;
    corpus.Add("fuzz_des_text", "cipher", key + worker.Encrypt(text.c_str(), key.c_str()).get());
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
    {
        std::cerr << "usage: molvex_fuzz_seeds CORPUS_FOLDER [SOURCE_FOLDER...]\n";
        return 2;
    }
    const fs::path root = argv[1];
    Corpus corpus(root);
    const fs::path scratch = root / "scratch";
    fs::create_directories(scratch);
    AddMeshes(corpus, scratch);
    AddCbct(corpus, scratch);
    AddSmallModel(corpus, scratch);
    fs::remove_all(scratch);
    AddMathRecords(corpus);
    AddDesTexts(corpus);
    for (const auto& [name, bytes] : HostilePhotoSeeds())
        corpus.Add("fuzz_photo_reader", name, bytes);
    for (int i = 2; i < argc; ++i)
        if (fs::is_directory(argv[i]))
            AddFolder(corpus, argv[i]);
    return 0;
}
