// Reading, writing and welding a 1M-triangle binary STL beside two baselines on the same
// file (a plain parse-and-hash loop, and assimp joining identical vertices), and reading a
// case-sized mesh record.
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <unordered_map>

namespace
{
// A wavy height field of (n-1)^2 * 2 triangles as a corner list.
std::vector<mVPoint> SurfaceCorners(int n)
{
    std::vector<mVPoint> grid;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            grid.emplace_back(x * 0.1, y * 0.1, std::sin(x * 0.05) * std::cos(y * 0.07));
    std::vector<mVPoint> corners;
    corners.reserve(static_cast<size_t>(n - 1) * (n - 1) * 6);
    for (int y = 0; y + 1 < n; ++y)
        for (int x = 0; x + 1 < n; ++x)
        {
            const int a = y * n + x;
            for (int v : {a, a + 1, a + n + 1, a, a + n + 1, a + n})
                corners.push_back(grid[static_cast<size_t>(v)]);
        }
    return corners;
}

const std::string& StlPath()
{
    static const std::string path = []
    {
        const std::string p = "/tmp/bench_mesh_1m.stl";
        mVReadWriteFile().WriteSTL(p, SurfaceCorners(708)); // 999,698 triangles
        return p;
    }();
    return path;
}

void BM_ReadStl(benchmark::State& state)
{
    for (auto _ : state)
    {
        auto mesh = mVReadWriteFile().ReadSTL(StlPath());
        benchmark::DoNotOptimize(mesh->GetVertexCount());
    }
}

void BM_CreateFromPolygonSoup(benchmark::State& state)
{
    const std::vector<mVPoint> corners = SurfaceCorners(708);
    for (auto _ : state)
    {
        mVMesh mesh;
        mesh.CreateFromPolygonSoup(corners);
        benchmark::DoNotOptimize(mesh.GetFaceCount());
    }
}

void BM_SaveAsStlFile(benchmark::State& state)
{
    const auto mesh = mVReadWriteFile().ReadSTL(StlPath());
    for (auto _ : state)
        benchmark::DoNotOptimize(mesh->SaveAsStlFile("/tmp/bench_mesh_out.stl"));
    std::remove("/tmp/bench_mesh_out.stl");
}

// The floor: parse the records and weld exactly equal positions through a hash map.
void BM_PlainParseAndHashWeld(benchmark::State& state)
{
    struct Key
    {
        float v[3];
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
    for (auto _ : state)
    {
        std::ifstream in(StlPath(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        uint32_t n;
        std::memcpy(&n, bytes.data() + 80, 4);
        std::unordered_map<Key, int32_t, Hash> ids;
        ids.reserve(n);
        std::vector<int32_t> faces;
        faces.reserve(3 * static_cast<size_t>(n));
        for (uint32_t t = 0; t < n; ++t)
            for (int k = 0; k < 3; ++k)
            {
                Key key;
                std::memcpy(key.v, bytes.data() + 84 + 50 * t + 12 + 12 * k, 12);
                faces.push_back(ids.emplace(key, static_cast<int32_t>(ids.size())).first->second);
            }
        benchmark::DoNotOptimize(faces.data());
    }
}

void BM_AssimpJoinIdenticalVertices(benchmark::State& state)
{
    for (auto _ : state)
    {
        Assimp::Importer importer;
        // Per-face normals keep corners apart; drop them so positions alone decide.
        importer.SetPropertyInteger(AI_CONFIG_PP_RVC_FLAGS, aiComponent_NORMALS);
        const aiScene* scene = importer.ReadFile(StlPath(), aiProcess_RemoveComponent |
                                                                aiProcess_JoinIdenticalVertices);
        if (!scene || scene->mNumMeshes == 0)
        {
            state.SkipWithError("assimp could not read the file");
            return;
        }
        benchmark::DoNotOptimize(scene->mMeshes[0]->mNumVertices);
    }
}

void BM_ReadMeshRecord(benchmark::State& state)
{
    const int n = 501; // 500,000 faces
    mVMesh source;
    source.CreateFromPolygonSoup(SurfaceCorners(n));
    std::ostringstream out;
    source.Write(out, 0);
    const std::string record = out.str();
    for (auto _ : state)
    {
        std::istringstream in(record);
        mVMesh mesh;
        benchmark::DoNotOptimize(mesh.Read(in, 0, nullptr));
    }
    state.counters["faces"] = source.GetFaceCount();
}
} // namespace

BENCHMARK(BM_ReadStl)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParseAndHashWeld)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AssimpJoinIdenticalVertices)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateFromPolygonSoup)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveAsStlFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadMeshRecord)->Unit(benchmark::kMillisecond);
