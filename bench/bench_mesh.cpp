// Reading, writing and welding a 1M-triangle binary STL beside two baselines on the same
// file (a plain whole-file fread with a hash-map weld, and assimp joining identical
// vertices), and reading a case-sized mesh record. Every benchmark checks its result once
// before it is timed and stops the program when it is wrong.
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
// A wavy height field of (n-1)^2 * 2 triangles as a corner list.
std::vector<mVPoint> SurfaceCorners(int n)
{
    // The grid is stored row by row, so point (x, y) sits at index y * n + x. No two points share
    // x and y, so welding by position can't merge separate grid points.
    std::vector<mVPoint> grid;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            grid.emplace_back(x * 0.1, y * 0.1, std::sin(x * 0.05) * std::cos(y * 0.07));
    std::vector<mVPoint> corners;
    corners.reserve(static_cast<size_t>(n - 1) * (n - 1) * 6);
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x)
        {
            // Each cell gives two triangles that share the diagonal from a to a + n + 1. With n =
            // 708, x = 1 and y = 2, a is 1417 and the triangles are (1417, 1418, 2126) and (1417,
            // 2126, 2125).
            const int a = y * n + x;
            for (int v : {a, a + 1, a + n + 1, a, a + n + 1, a + n})
                corners.push_back(grid[static_cast<size_t>(v)]);
        }
    return corners;
}

constexpr int kGrid = 708;
// A correct weld gives back exactly one vertex per grid point, so the checks below compare for
// equality.
constexpr int32_t kGridVertices = kGrid * kGrid;              // 501,264
constexpr int32_t kGridFaces = (kGrid - 1) * (kGrid - 1) * 2; // 999,698
// The three benchmarks that read and weld the file put this text before the bar in their labels,
// so it has to stay the same for all of them.
const char* const kStlWork = "read and weld a 1M-face binary STL";

void Check(bool ok, const char* what)
{
    if (!ok)
    {
        std::fprintf(stderr, "bench_mesh: wrong result: %s\n", what);
        std::abort();
    }
}

const std::string& StlPath()
{
    // The static initializer runs once, on the first call, so whichever benchmark comes first
    // writes the file. Callers fetch the path before their timed loop, which keeps the writing out
    // of the figures.
    static const std::string path = []
    {
        const std::string p = "/tmp/bench_mesh_1m.stl";
        Check(mVReadWriteFile().WriteSTL(p, SurfaceCorners(kGrid)), "writing the STL");
        return p;
    }();
    return path;
}

void BM_ReadStl(benchmark::State& state)
{
    const std::string& path = StlPath();
    {
        const auto mesh = mVReadWriteFile().ReadSTL(path);
        // The first triangle's second corner is grid point 1, at x = 0.1. Finding it at vertex 1
        // shows that ids follow first appearance, and the comparison is with 0.1f because STL
        // stores 32-bit floats.
        Check(mesh && mesh->GetVertexCount() == kGridVertices &&
                  mesh->GetFaceCount() == kGridFaces && mesh->GetVertex(1).GetPos()[0] == 0.1f,
              "ReadSTL");
    }
    for (auto _ : state)
    {
        auto mesh = mVReadWriteFile().ReadSTL(path);
        benchmark::DoNotOptimize(mesh->GetVertexCount());
    }
    state.SetLabel(std::string(kStlWork) + "|ours");
}

void BM_CreateFromPolygonSoup(benchmark::State& state)
{
    const std::vector<mVPoint> corners = SurfaceCorners(kGrid);
    {
        mVMesh mesh;
        mesh.CreateFromPolygonSoup(corners);
        Check(mesh.GetVertexCount() == kGridVertices && mesh.GetFaceCount() == kGridFaces,
              "CreateFromPolygonSoup");
    }
    for (auto _ : state)
    {
        // A new mesh for each iteration means every weld starts from nothing; its destruction is
        // timed too.
        mVMesh mesh;
        mesh.CreateFromPolygonSoup(corners);
        benchmark::DoNotOptimize(mesh.GetFaceCount());
    }
}

void BM_SaveAsStlFile(benchmark::State& state)
{
    const auto mesh = mVReadWriteFile().ReadSTL(StlPath());
    const std::string out = "/tmp/bench_mesh_out.stl";
    Check(mesh->SaveAsStlFile(out), "SaveAsStlFile");
    {
        // Reading the file back checks what reached the disk, not just the writer's return value.
        const auto back = mVReadWriteFile().ReadSTL(out);
        Check(back && back->GetFaceCount() == kGridFaces, "SaveAsStlFile read back");
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(mesh->SaveAsStlFile(out));
    std::remove(out.c_str());
}

// The floor: the whole file with one fread, then the corners welded by exact position
// through a hash map; the face list of vertex ids is the result.
std::vector<int32_t> PlainReadAndHashWeld(const std::string& path, size_t& vertices)
{
    struct Key
    {
        float v[3];
        // Equality compares bits, in step with the hash, which also works on bits: 0.0 and -0.0
        // are different keys. The copies of a grid point come from one value, so they still match.
        bool operator==(const Key& o) const { return std::memcmp(v, o.v, sizeof v) == 0; }
    };
    struct Hash
    {
        size_t operator()(const Key& k) const
        {
            uint32_t b[3];
            std::memcpy(b, k.v, sizeof b);
            return (b[0] * 73856093u) ^ (b[1] * 19349663u) ^ (b[2] * 83492791u);
        }
    };
    std::vector<int32_t> faces;
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return faces;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fseek(file, 0, SEEK_SET);
    // Plain new[] leaves the buffer uninitialized, whereas make_unique would zero it first and add
    // a pass over the whole file to the floor.
    const std::unique_ptr<char[]> bytes(new char[static_cast<size_t>(size)]);
    const size_t read = std::fread(bytes.get(), 1, static_cast<size_t>(size), file);
    std::fclose(file);
    // 84 bytes are the 80-byte header and the 4-byte triangle count, so the count read below lies
    // inside the buffer. A failure returns no faces and leaves vertices untouched, which the
    // caller's check catches.
    if (read != static_cast<size_t>(size) || size < 84)
        return faces;
    uint32_t n;
    std::memcpy(&n, bytes.get() + 80, 4);
    std::unordered_map<Key, int32_t, Hash> ids;
    // One slot per triangle is ample: the grid has 501,264 vertices for 999,698 faces, so the map
    // never rehashes while it fills.
    ids.reserve(n);
    faces.reserve(3 * static_cast<size_t>(n));
    for (uint32_t t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k)
        {
            Key key;
            // A triangle record takes 50 bytes: a 12-byte normal, three 12-byte corners and 2
            // attribute bytes. Corner k = 1 of triangle t = 2 starts at 84 + 100 + 12 + 12 = 208.
            std::memcpy(key.v, bytes.get() + 84 + 50 * static_cast<size_t>(t) + 12 + 12 * k, 12);
            // The map's size is the next free id; emplace keeps the existing entry for a known
            // position and returns its id. The first cell's six corners become 0, 1, 2, 0, 2, 3.
            faces.push_back(ids.emplace(key, static_cast<int32_t>(ids.size())).first->second);
        }
    vertices = ids.size();
    return faces;
}

void BM_PlainReadAndHashWeld(benchmark::State& state)
{
    const std::string& path = StlPath();
    {
        size_t vertices = 0;
        const std::vector<int32_t> faces = PlainReadAndHashWeld(path, vertices);
        Check(vertices == kGridVertices && faces.size() == 3 * size_t{kGridFaces},
              "the plain read and weld");
    }
    for (auto _ : state)
    {
        size_t vertices = 0;
        benchmark::DoNotOptimize(PlainReadAndHashWeld(path, vertices).data());
    }
    state.SetLabel(std::string(kStlWork) + "|plain fread + hash-map weld");
}

void BM_AssimpJoinIdenticalVertices(benchmark::State& state)
{
    const std::string& path = StlPath();
    // The check and the timed loop share this lambda, so the settings that are timed are the ones
    // that were checked.
    const auto read = [&path](Assimp::Importer& importer)
    {
        // Per-face normals keep corners apart; drop them so positions alone decide.
        importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS);
        return importer.ReadFile(path, aiProcess_RemoveComponent | aiProcess_JoinIdenticalVertices);
    };
    {
        Assimp::Importer importer;
        const aiScene* scene = read(importer);
        Check(scene && scene->mNumMeshes == 1 &&
                  scene->mMeshes[0]->mNumVertices == static_cast<unsigned>(kGridVertices) &&
                  scene->mMeshes[0]->mNumFaces == static_cast<unsigned>(kGridFaces),
              "assimp's join");
    }
    for (auto _ : state)
    {
        // The importer owns the scene it returns, so it must outlive the access to mMeshes.
        // Freeing the scene is part of the time.
        Assimp::Importer importer;
        benchmark::DoNotOptimize(read(importer)->mMeshes[0]->mNumVertices);
    }
    state.SetLabel(std::string(kStlWork) + "|assimp join");
}

void BM_ReadMeshRecord(benchmark::State& state)
{
    const int n = 501; // 500,000 faces
    mVMesh source;
    source.CreateFromPolygonSoup(SurfaceCorners(n));
    std::ostringstream out;
    source.Write(out, 0);
    // The record is serialized once, in memory, so the loop measures no disk access and no
    // writing.
    const std::string record = out.str();
    {
        std::istringstream in(record);
        mVMesh mesh;
        Check(mesh.Read(in, 0, nullptr) && mesh.GetVertexCount() == source.GetVertexCount() &&
                  mesh.GetFaceCount() == source.GetFaceCount() &&
                  mesh.GetEdgeCount() == source.GetEdgeCount(),
              "reading the mesh record");
    }
    for (auto _ : state)
    {
        // Reading uses up the stream, so each iteration needs a new one; copying the record into
        // it is included in the time.
        std::istringstream in(record);
        mVMesh mesh;
        benchmark::DoNotOptimize(mesh.Read(in, 0, nullptr));
    }
    state.counters["faces"] = source.GetFaceCount();
}
} // namespace

BENCHMARK(BM_ReadStl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainReadAndHashWeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpJoinIdenticalVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateFromPolygonSoup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsStlFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMeshRecord)->Unit(benchmark::kMillisecond);
