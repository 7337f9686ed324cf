// Writes the seed corpora of the fuzz targets: small records made here with the writers of
// the libraries, and the files found under the folders given (the sample case, other
// programs' STL and PLY files, the archives of the unzip tests), each put where its reader's
// target looks. With --dearest, it also writes the inputs that cost their readers the most
// of what the fuzz budgets (FuzzSupport.h) and the targets' input lengths admit, one folder a
// target, for the long runs and for measuring the targets' limits.
//   molvex_fuzz_seeds [--dearest DEAREST_FOLDER] CORPUS_FOLDER [SOURCE_FOLDER...]
#include "FuzzSupport.h"
#include "PhotoSeeds.h"
#include "cbct/CostlyFiles.h"
#include "cbct/DcmSliceReader.h"
#include "cbct/DeflatedDataSet.h"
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
#include "math/mVStreamIO.h"
#include "tools/samplecase/mVSampleCase.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <zlib.h>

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

// The CBCT volume of the fuzz budget's voxels in the fewest runs of 65,535 voxels, as one slice
// and as a block of 64 slices: read, allocated and written whole.
void AddDearestCbct(Corpus& corpus)
{
    static_assert(fuzz_budget::kVoxels == 1024 * 1024, "each volume below fills the budget");
    const struct
    {
        const char* name;
        int32_t x, y, z;
    } volumes[] = {{"budget_slice", 1024, 1024, 1}, {"budget_block", 128, 128, 64}};
    for (const auto& v : volumes)
    {
        const int64_t sliceVoxels = int64_t{v.x} * v.y;
        constexpr int64_t kLongestRun = 65535;
        const int32_t runs = static_cast<int32_t>((sliceVoxels + kLongestRun - 1) / kLongestRun);
        std::string slice = cbct_fixture::SliceStart(
            runs, static_cast<uint16_t>(std::min(sliceVoxels, kLongestRun)), 100);
        std::ostringstream rest;
        for (int64_t left = sliceVoxels - kLongestRun; left > 0; left -= kLongestRun)
        {
            mVStreamIO::Write(rest, static_cast<uint16_t>(std::min(left, kLongestRun)));
            mVStreamIO::Write(rest, static_cast<uint8_t>(100));
        }
        slice += rest.str();
        std::string record = cbct_fixture::RecordHead(v.x, v.y, v.z, "C1");
        for (int32_t z = 0; z < v.z; ++z)
            record += slice;
        corpus.Add("fuzz_cbct_file", std::string(v.name) + ".body", '\0' + record);
        corpus.Add("fuzz_cbct_file", std::string(v.name) + ".image",
                   '\1' + cbct_fixture::Image(record));
    }
}

std::string BigEndianWord(int word)
{
    return {static_cast<char>(word >> 8), static_cast<char>(word & 0xFF)};
}

// A lossless JPEG (process 14, first-order prediction) of columns x rows grey samples of the
// given precision whose few coded bytes run out at once, padded after its end to `bytes`: the
// decoder fills in the rest, so the whole frame decodes from the fewest bytes the loader lets
// decode to it.
std::string StarvedLosslessJpeg(int columns, int rows, int precision, size_t bytes)
{
    std::string jpeg("\xFF\xD8\xFF\xC3", 4);
    jpeg += BigEndianWord(11) + static_cast<char>(precision) + BigEndianWord(rows) +
            BigEndianWord(columns) + std::string("\x01\x01\x11\x00", 4);
    // Huffman table 0: one code, "0", for a difference of zero.
    jpeg += std::string("\xFF\xC4", 2) + BigEndianWord(2 + 1 + 16 + 1) + std::string(1, '\0') +
            '\1' + std::string(15, '\0') + std::string(1, '\0');
    jpeg +=
        std::string("\xFF\xDA", 2) + BigEndianWord(8) + std::string("\x01\x01\x00\x01\x00\x00", 6);
    jpeg += std::string(16, '\0') + std::string("\xFF\xD9", 2);
    return jpeg + std::string(bytes > jpeg.size() ? bytes - jpeg.size() : 0, '\0');
}

// A progressive JPEG of side x side 8-bit grey samples with `scans` scans: the DC scan, coded a
// bit a block (the fewest bytes the loader lets decode to the frame), then refinements of the
// whole AC band, each an end-of-band run of 2^14 blocks a symbol, which libjpeg walks over
// every position of every block.
std::string RefinementScansJpeg(int side, int scans)
{
    std::string jpeg("\xFF\xD8\xFF\xDB", 4);
    jpeg += BigEndianWord(67) + std::string(1, '\0') + std::string(64, '\1');
    jpeg += std::string("\xFF\xC2", 2) + BigEndianWord(11) + '\x08' + BigEndianWord(side) +
            BigEndianWord(side) + std::string("\x01\x01\x11\x00", 4);
    // DC: one code, "0", for the difference 0; AC: one code, "0", for EOB14.
    for (const auto& [tableClass, symbol] : {std::pair{'\x00', '\x00'}, std::pair{'\x10', '\xE0'}})
        jpeg += std::string("\xFF\xC4", 2) + BigEndianWord(20) + tableClass + '\x01' +
                std::string(15, '\0') + symbol;
    const int blocks = ((side + 7) / 8) * ((side + 7) / 8);
    jpeg += std::string("\xFF\xDA", 2) + BigEndianWord(8) +
            std::string("\x01\x01\x00\x00\x00\x00", 6) + std::string((blocks + 7) / 8, '\0');
    // EOB14 and 14 bits of zeros: 2^14 blocks; a run a symbol, the bits' bytes rounded up.
    const int runs = (blocks + (1 << 14) - 1) >> 14;
    for (int s = 1; s < scans; ++s)
        jpeg += std::string("\xFF\xDA", 2) + BigEndianWord(8) +
                std::string("\x01\x01\x00\x01\x3F\x10", 6) + std::string((15 * runs + 7) / 8, '\0');
    return jpeg + std::string("\xFF\xD9", 2);
}

// An RLE frame of side x side 16-bit samples of one value: two segments (high bytes, low
// bytes) of replicate runs of 128, the fewest bytes the loader lets decode to the frame.
std::string FlatRleFrame(int side)
{
    const auto word = [](uint32_t value)
    {
        std::string out;
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    std::string segment;
    for (int64_t left = int64_t{side} * side; left > 0; left -= 128)
        segment += std::string{static_cast<char>(257 - std::min<int64_t>(left, 128)), '\x10'};
    std::string header = word(2) + word(64) + word(static_cast<uint32_t>(64 + segment.size()));
    header.resize(64, '\0');
    return header + segment + segment;
}

// A one-slice CT file of columns x rows grey samples (8 or 16 bits) written by DCMTK: encapsulated
// when fragment is given, otherwise native samples of one value.
bool WriteDicom(const fs::path& path, int columns, int rows, int bits, E_TransferSyntax xfer,
                const std::string& fragment)
{
    DcmFileFormat file;
    DcmDataset* data = file.getDataset();
    data->putAndInsertString(DCM_SOPClassUID, UID_CTImageStorage);
    data->putAndInsertString(DCM_SOPInstanceUID, "1.2.826.0.1.3680043.2.1143.77.1");
    data->putAndInsertString(DCM_ImagePositionPatient, "0\\0\\0");
    data->putAndInsertString(DCM_PixelSpacing, "0.25");
    data->putAndInsertString(DCM_SliceThickness, "0.25");
    data->putAndInsertUint16(DCM_SamplesPerPixel, 1);
    data->putAndInsertString(DCM_PhotometricInterpretation, "MONOCHROME2");
    data->putAndInsertUint16(DCM_Rows, static_cast<Uint16>(rows));
    data->putAndInsertUint16(DCM_Columns, static_cast<Uint16>(columns));
    data->putAndInsertUint16(DCM_BitsAllocated, static_cast<Uint16>(bits));
    data->putAndInsertUint16(DCM_BitsStored, static_cast<Uint16>(bits));
    data->putAndInsertUint16(DCM_HighBit, static_cast<Uint16>(bits - 1));
    data->putAndInsertUint16(DCM_PixelRepresentation, 0);
    auto pixels = std::make_unique<DcmPixelData>(DCM_PixelData);
    if (fragment.empty())
    {
        const size_t bytes = static_cast<size_t>(columns) * rows * (bits / 8);
        std::unique_ptr<Uint8[]> samples(new (std::nothrow) Uint8[bytes]);
        if (!samples)
            return false;
        std::fill(samples.get(), samples.get() + bytes, Uint8{100});
        if (pixels->putUint8Array(samples.get(), static_cast<unsigned long>(bytes)).bad())
            return false;
    }
    else
    {
        auto fragments = std::make_unique<DcmPixelSequence>(DCM_PixelSequenceTag);
        fragments->insert(new DcmPixelItem(DCM_PixelItemTag)); // the empty offset table
        auto item = std::make_unique<DcmPixelItem>(DCM_PixelItemTag);
        std::string even = fragment;
        if (even.size() % 2 != 0)
            even += '\0';
        item->putUint8Array(reinterpret_cast<const Uint8*>(even.data()),
                            static_cast<unsigned long>(even.size()));
        fragments->insert(item.release());
        pixels->putOriginalRepresentation(xfer, nullptr, fragments.release());
    }
    data->insert(pixels.release());
    return file.saveFile(path.c_str(), xfer).good();
}

// The DICOM target's input length (scripts/fuzz).
constexpr std::uintmax_t kMaxDicomInput = 64 * 1024;

// One sequence nested as deep as the DICOM target's input length holds, as the encoding writes
// it, in a file.
std::string NestedWithinInput(const dicom_deflated::Encoding& encoding)
{
    const auto file = [&encoding](int depth) {
        return dicom_deflated::FileOf(dicom_deflated::NestedSequences(depth, encoding),
                                      encoding.uid);
    };
    const size_t level = file(2).size() - file(1).size();
    return file(static_cast<int>((kMaxDicomInput - file(0).size()) / level));
}

// Lossless JPEG frames of 2 x 1 8-bit samples behind 4,000 elements (nearly what the data set
// may hold), as many as the DICOM target's input length holds (encapsulated data cannot be
// deflated). 8 bits: libjpeg's 16-bit decoder clears a range table of 640 KB for each frame.
std::string FramesBehindElementsWithinInput()
{
    constexpr int kElements = 4000;
    const auto file = [](int frames)
    { return dicom_costly::JpegFramesBehindElements(frames, kElements, 8); };
    const size_t frame = file(1).size() - file(0).size();
    // The rest, with room for a longer Number of Frames.
    const size_t rest = file(0).size() + 8;
    return file(
        static_cast<int>((kMaxDicomInput - std::min<size_t>(rest, kMaxDicomInput)) / frame));
}

// The most items of the run that fit the DICOM target's input length in the file make makes of
// them (at least one); each try writes the whole file, so the count is searched for.
template <class Make> std::string MostItemsWithinInput(const std::string& run, Make make)
{
    const auto file = [&](size_t count) { return make(std::vector<std::string>(count, run)); };
    size_t fits = 1, past = 2;
    while (file(past).size() <= kMaxDicomInput && past < 4096)
        past *= 2;
    while (past - fits > 1)
    {
        const size_t middle = (fits + past) / 2;
        (file(middle).size() <= kMaxDicomInput ? fits : past) = middle;
    }
    return file(fits);
}

// An item of 2,048 private creators (odd groups from 0009, elements 0010 to 00FF) and 2,046
// private elements of group 0021, which no creator reserves: DCMTK looks each of these up in
// the item's whole list of creators.
std::string CreatorsThenPrivates()
{
    using namespace dicom_deflated;
    std::string item;
    for (int i = 0; i < 2048; ++i)
        item += Element(static_cast<uint16_t>(0x0009 + 2 * (i / 240)),
                        static_cast<uint16_t>(0x0010 + i % 240), "LO", "CREATOR");
    for (int i = 0; i < 2046; ++i)
        item += Element(0x0021, static_cast<uint16_t>(0x1000 + i), "LO", std::string());
    return item;
}

// count empty elements of group 4000 in implicit VR little endian, numbered down from count.
std::string ImplicitDescending(uint32_t count)
{
    std::string out;
    for (uint32_t i = count; i > 0; --i)
        out += dicom_deflated::LittleEndian(0x4000, 2) + dicom_deflated::LittleEndian(i, 2) +
               std::string(4, '\0');
    return out;
}

// The DICOM loader's counts of DCMTK's work where DCMTK does it, each at the target's input
// length: items of private creators and the elements looked up in them, deflated (refused at
// the bound of creator lookups); items of elements whose tags descend as DCMTK reads what an
// element of VR UN and undefined length holds, implicit VR little endian, in a big-endian file
// (two items, read) and deflated (refused at the bound of sorting steps); a deflated element of
// VR UN whose implicit header declares about 4 GiB (refused from its header); and a deflated
// value of 63 MiB, within the bound of what values besides the pixel data may inflate to,
// left out as DCMTK passes over it.
void AddDicomBudgetSeeds(Corpus& corpus)
{
    using namespace dicom_deflated;
    const Encoding littleEndian;
    corpus.Add("fuzz_dicom_file", "creators_deflated.dcm",
               MostItemsWithinInput(CreatorsThenPrivates(),
                                    [](const std::vector<std::string>& items) {
                                        return DeflatedFile(Sequence(0x0008, 0x1115, items) +
                                                            SmallSlice(Encoding()));
                                    }));
    corpus.Add("fuzz_dicom_file", "unknown_vr_big_endian.dcm",
               MostItemsWithinInput(ImplicitLittleDescending(4060),
                                    [](const std::vector<std::string>& items) {
                                        return FileOf(UnknownVrItems(items, kBigEndian) +
                                                          SmallSlice(kBigEndian),
                                                      kBigEndian.uid);
                                    }));
    corpus.Add("fuzz_dicom_file", "unknown_vr_deflated.dcm",
               MostItemsWithinInput(ImplicitDescending(4060),
                                    [&littleEndian](const std::vector<std::string>& items)
                                    { return DeflatedFile(UnknownVrItems(items, littleEndian)); }));
    const std::string longImplicitValue =
        LittleEndian(0x0008, 2) + LittleEndian(0x0100, 2) + LittleEndian(0xFFFFFFF0u, 4) + "short";
    corpus.Add("fuzz_dicom_file", "unknown_vr_deflated_long_value.dcm",
               DeflatedFile(UnknownVrItems({longImplicitValue}, littleEndian)));
    for (uint32_t size = 63u << 20; size > 0; size -= 1u << 20)
    {
        const std::string file = DeflatedFile(
            Element(0x0009, 0x1000, "OB", std::string(size, '\0')) + SmallSlice(littleEndian));
        if (file.size() <= kMaxDicomInput)
        {
            corpus.Add("fuzz_dicom_file", "large_inflated_value.dcm", file);
            break;
        }
    }
}

// Frames of 64 x 64 whose codec streams claim more, which libjpeg decoded at the size claimed
// into coefficient buffers of the whole frame: a progressive stream of 40,000 x 40,000 in 96
// scans (3 GB) and one of three components of 16,384 x 16,384 (1.5 GB), refused before a codec
// runs; lossless JPEG frames of 2 x 1 behind 4,000 elements, whose attributes the codecs
// looked up in the data set for each frame, as many as the input length holds; a deflated data set
// of a million empty elements (8 KB inflating to 8 MB), which held the loader for minutes while
// DCMTK warned twice about each, refused once they pass what one item may hold; one sequence nested
// 6,000 deep deflated (582 bytes), which overflowed an 8 MiB stack through DCMTK's recursion; and
// one nested as deep as the target's input length holds in each way DCMTK recurses by (explicit VR
// in either byte order, implicit VR, defined lengths: 1,800 to 2,700 levels; 16,000 were past the
// input length, which is why the fuzzer never reached them): refused past the most nesting the
// loader admits. Every run replays them.
void AddDicomRegressions(Corpus& corpus)
{
    using namespace dicom_deflated;
    using dicom_costly::ClaimingJpeg;
    using dicom_costly::FrameOfStream;
    corpus.Add("fuzz_dicom_file", "progressive_claiming_40000.dcm",
               FrameOfStream(64, 64, 8, ClaimingJpeg(0xC2, 8, 40000, 40000, 1, 96),
                             dicom_costly::kJpegBaseline));
    corpus.Add("fuzz_dicom_file", "three_components_claiming_16384.dcm",
               FrameOfStream(64, 64, 8, ClaimingJpeg(0xC2, 8, 16384, 16384, 3, 12),
                             dicom_costly::kJpegProgressive));
    corpus.Add("fuzz_dicom_file", "jpeg_frames_behind_elements.dcm",
               FramesBehindElementsWithinInput());
    corpus.Add("fuzz_dicom_file", "million_empty_elements.dcm",
               DeflatedFile(EmptyElements(1'000'000)));
    corpus.Add("fuzz_dicom_file", "nested_sequences_deflated.dcm",
               DeflatedFile(NestedSequences(6'000)));
    const struct
    {
        const char* name;
        Encoding encoding;
    } nested[] = {{"nested_sequences.dcm", Encoding()},
                  {"nested_sequences_implicit_vr.dcm", kImplicitVr},
                  {"nested_sequences_big_endian.dcm", kBigEndian},
                  {"nested_sequences_defined_lengths.dcm", kDefinedLengths}};
    for (const auto& n : nested)
        corpus.Add("fuzz_dicom_file", n.name, NestedWithinInput(n.encoding));
    AddDicomBudgetSeeds(corpus);
}

// Elements (group 4000, empty LO) numbered down from count to 1, or up from 1 to count.
std::string ElementRun(uint32_t count, bool descending)
{
    if (descending)
        return dicom_deflated::DescendingElements(count);
    std::string out;
    for (uint32_t e = 1; e <= count; ++e)
        out += dicom_deflated::Element(0x4000, static_cast<uint16_t>(e), "LO", std::string());
    return out;
}

// Items of 4,060 elements, short enough (32,496 bytes with the item's header and delimiter)
// that deflate repeats each from the one before inside its window of 32 KiB: first `descending`
// items in descending tag order, which DCMTK inserts into the item's sorted list from its end,
// walking the whole list each time, then items in tag order; as many as the input length holds
// deflated, and no more than hold one header past `headers`. With `filled`, an element of
// random bytes, which deflate cannot shrink, fills the file to the input length: a deflated
// file may hold a header more for each of its bytes.
std::string RepeatedItems(std::uintmax_t maxInput, size_t descending, size_t headers,
                          bool filled = false)
{
    constexpr uint32_t kElements = 4060;
    const std::string down = ElementRun(kElements, true), up = ElementRun(kElements, false);
    std::string noise(filled ? maxInput : 0, '\0');
    std::mt19937 random(1);
    std::generate(noise.begin(), noise.end(), [&random] { return static_cast<char>(random()); });
    const auto file = [&](size_t count, size_t fill = 0)
    {
        std::vector<std::string> items;
        for (size_t i = 0; i < count; ++i)
            items.push_back(i < descending ? down : up);
        return dicom_deflated::DeflatedFile(
            dicom_deflated::Sequence(0x0008, 0x1115, items) +
            (fill > 0 ? dicom_deflated::Element(0x0009, 0x1000, "OB", noise.substr(0, fill))
                      : std::string()));
    };
    // Deflate copies at most 258 bytes a match, so an item takes more than 128 bytes. Each try
    // deflates megabytes: the count is searched for.
    size_t fits = 1;
    size_t past = std::min<size_t>(headers / (kElements + 2) + 2, maxInput / 128);
    while (past - fits > 1)
    {
        const size_t middle = (fits + past) / 2;
        (file(middle).size() <= maxInput ? fits : past) = middle;
    }
    if (!filled)
        return file(fits);
    // An even fill, shortened by what the file exceeds the length until it fits.
    size_t fill = (maxInput - std::min<size_t>(file(fits).size(), maxInput)) & ~size_t{1};
    for (size_t size = file(fits, fill).size(); fill > 0 && size > maxInput;
         size = file(fits, fill).size())
        fill -= std::min(fill, (size - maxInput + 1) & ~size_t{1});
    return file(fits, fill);
}

// DICOM files that cost the loader the most of what the fuzz budget and the target's input
// length admit, frames of 1,024 samples a row: a progressive JPEG of the most scans (100) and
// RLE segments of the fewest bytes (one a 128 samples) over the budget's 1,024 x 1,024; a
// lossless JPEG of 16-bit samples starved at the fewest bytes it may have, a bit a sample, as
// many rows as the input holds; and a deflated file of 8-bit samples within the input length,
// which DCMTK inflates whole (about 64 MiB) as it loads, before the loader looks at its size.
void AddDearestDicom(Corpus& corpus, const fs::path& scratch)
{
    constexpr int kSide = 1024;
    static_assert(int64_t{kSide} * kSide == fuzz_budget::kVoxels);
    // What the file holds besides the fragment.
    constexpr int kHeaderBytes = 1024;
    constexpr int kLosslessRows = (kMaxDicomInput - kHeaderBytes) * 8 / kSide;
    const struct
    {
        const char* name;
        int rows, bits;
        E_TransferSyntax xfer;
        std::string fragment;
    } frames[] = {
        {"progressive_budget_frame.dcm", kSide, 8, EXS_JPEGProcess10_12,
         RefinementScansJpeg(kSide, 100)},
        {"rle_budget_frame.dcm", kSide, 16, EXS_RLELossless, FlatRleFrame(kSide)},
        {"lossless_input_length.dcm", kLosslessRows, 16, EXS_JPEGProcess14SV1,
         StarvedLosslessJpeg(kSide, kLosslessRows, 16, size_t{kSide} * kLosslessRows / 8)},
    };
    for (const auto& f : frames)
    {
        const fs::path path = scratch / f.name;
        if (WriteDicom(path, kSide, f.rows, f.bits, f.xfer, f.fragment) &&
            fs::file_size(path) <= kMaxDicomInput)
            corpus.Add("fuzz_dicom_file", f.name, ReadAll(path));
    }
    // Samples of one value deflate about a thousand times: rows of 32,768 bytes, as many as
    // the length holds.
    const fs::path deflated = scratch / "deflated_input_length.dcm";
    for (int rows = 2048; rows > 0; rows -= 64)
        if (WriteDicom(deflated, 32768, rows, 8, EXS_DeflatedLittleEndianExplicit, std::string()) &&
            fs::file_size(deflated) <= kMaxDicomInput)
        {
            corpus.Add("fuzz_dicom_file", deflated.filename().string(), ReadAll(deflated));
            break;
        }
}

// The elements a DICOM file may hold: items of descending elements, as many as the input
// length holds, refused once DCMTK's sorted inserts pass their bound of steps (in the fifth
// item); items that take nearly that bound, then items in tag order past the most headers a
// deflated file of the input length may hold (one a byte beyond an item's), filled to that
// length, refused at the last; a million empty elements and the nested sequences,
// refused.
void AddDearestDicomElements(Corpus& corpus)
{
    constexpr uint64_t kStepsAnItem = 4060ull * 4059 / 2;
    corpus.Add("fuzz_dicom_file", "descending_items_past_insert_steps.dcm",
               RepeatedItems(kMaxDicomInput, SIZE_MAX, SIZE_MAX));
    corpus.Add("fuzz_dicom_file", "insert_steps_then_most_headers.dcm",
               RepeatedItems(kMaxDicomInput, DcmSliceReader::MaxInsertSteps / kStepsAnItem,
                             DcmSliceReader::MaxItemElements + kMaxDicomInput, true));
    AddDicomRegressions(corpus);
}

// A zip archive of one entry of `size` zeros, deflated (raw, as zip stores it): local header,
// data, central directory and its end, each field little-endian.
std::string ZipOfZeros(const std::string& name, uint32_t size)
{
    const auto le = [](uint32_t value, int bytes)
    {
        std::string out;
        for (int i = 0; i < bytes; ++i)
            out += static_cast<char>((value >> (8 * i)) & 0xFF);
        return out;
    };
    z_stream stream{};
    deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 9, Z_DEFAULT_STRATEGY);
    const std::vector<Bytef> zeros(1 << 20, 0);
    std::string packed;
    std::vector<Bytef> out(1 << 16);
    uLong crc = crc32(0, nullptr, 0);
    for (uint32_t done = 0; done < size;)
    {
        const uInt chunk = static_cast<uInt>(std::min<uint32_t>(size - done, 1 << 20));
        crc = crc32(crc, zeros.data(), chunk);
        done += chunk;
        stream.next_in = const_cast<Bytef*>(zeros.data());
        stream.avail_in = chunk;
        do
        {
            stream.next_out = out.data();
            stream.avail_out = static_cast<uInt>(out.size());
            deflate(&stream, done == size ? Z_FINISH : Z_NO_FLUSH);
            packed.append(reinterpret_cast<const char*>(out.data()), out.size() - stream.avail_out);
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    const std::string common = le(20, 2) + le(0, 2) + le(8, 2) + le(0, 4) + le(crc, 4) +
                               le(static_cast<uint32_t>(packed.size()), 4) + le(size, 4) +
                               le(static_cast<uint32_t>(name.size()), 2) + le(0, 2);
    const std::string local = le(0x04034b50, 4) + common + name;
    const std::string central = le(0x02014b50, 4) + le(20, 2) + common + le(0, 2) + le(0, 2) +
                                le(0, 2) + le(0, 4) + le(0, 4) + name;
    const std::string end = le(0x06054b50, 4) + le(0, 2) + le(0, 2) + le(1, 2) + le(1, 2) +
                            le(static_cast<uint32_t>(central.size()), 4) +
                            le(static_cast<uint32_t>(local.size() + packed.size()), 4) + le(0, 2);
    return local + packed + central + end;
}

// The largest entry the archive target's input length (64 KiB) holds: zeros deflated about a
// thousand times, unpacked to the scratch folder.
void AddDearestZip(Corpus& corpus)
{
    constexpr size_t kMaxInput = 64 * 1024;
    uint32_t size = 64u << 20;
    std::string zip = ZipOfZeros("model.stl", size);
    while (zip.size() > kMaxInput)
    {
        size -= 1u << 20;
        zip = ZipOfZeros("model.stl", size);
    }
    corpus.Add("fuzz_zip_archive", "largest_entry.zip", zip);
}

void AddDearest(Corpus& corpus, const fs::path& scratch)
{
    fs::create_directories(scratch);
    AddDearestCbct(corpus);
    AddDearestDicom(corpus, scratch);
    AddDearestDicomElements(corpus);
    AddDearestZip(corpus);
    for (const auto& [name, bytes] : DearestPhotoSeeds())
        corpus.Add("fuzz_photo_reader", name, bytes);
    fs::remove_all(scratch);
}
} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    fs::path dearest;
    if (args.size() >= 2 && args[0] == "--dearest")
    {
        dearest = args[1];
        args.erase(args.begin(), args.begin() + 2);
    }
    if (args.empty())
    {
        std::cerr << "usage: molvex_fuzz_seeds [--dearest DEAREST_FOLDER] CORPUS_FOLDER "
                     "[SOURCE_FOLDER...]\n";
        return 2;
    }
    const fs::path root = args[0];
    Corpus corpus(root);
    const fs::path scratch = root / "scratch";
    fs::create_directories(scratch);
    AddMeshes(corpus, scratch);
    AddCbct(corpus, scratch);
    AddSmallModel(corpus, scratch);
    fs::remove_all(scratch);
    AddMathRecords(corpus);
    AddDesTexts(corpus);
    AddDicomRegressions(corpus);
    for (const auto& [name, bytes] : HostilePhotoSeeds())
        corpus.Add("fuzz_photo_reader", name, bytes);
    for (size_t i = 1; i < args.size(); ++i)
        if (fs::is_directory(args[i]))
            AddFolder(corpus, args[i]);
    if (!dearest.empty())
    {
        Corpus dearestCorpus(dearest);
        AddDearest(dearestCorpus, dearest / "scratch");
    }
    return 0;
}
