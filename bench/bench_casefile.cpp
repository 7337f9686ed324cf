// Opening and saving model files of the sample case and of a heavy case (two jaws of 300k
// faces, 28 crowns of 20k faces), next to a plain read of the same bytes (the I/O limit).
// The files are written once into a temporary folder and reused by later runs, so a run of
// one case in its own process measures that case's peak memory alone:
//   /usr/bin/time -v bench_casefile --benchmark_filter='BM_OpenModelFile/heavy:1'
#include "core/model/mVModel.h"
#include "tools/samplecase/mVSampleCase.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace
{
class CaseFile
{
public:
    explicit CaseFile(bool heavy)
    {
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / "molvex_bench_casefile";
        std::filesystem::create_directories(folder);
        m_path = (folder / (heavy ? "heavy.mvd" : "sample.mvd")).string();
        if (!std::filesystem::exists(m_path))
            mVSampleCase::Build(heavy ? mVSampleCaseOptions::Heavy() : mVSampleCaseOptions())
                ->SaveModelFile(m_path);
        m_bytes = static_cast<int64_t>(std::filesystem::file_size(m_path));
    }
    const std::string& Path() const { return m_path; }
    int64_t Bytes() const { return m_bytes; }

private:
    std::string m_path;
    int64_t m_bytes = 0;
};

const CaseFile& Case(bool heavy)
{
    if (heavy)
    {
        static const CaseFile big(true);
        return big;
    }
    static const CaseFile sample(false);
    return sample;
}

void Finish(benchmark::State& state, const CaseFile& file)
{
    state.SetBytesProcessed(state.iterations() * file.Bytes());
    state.counters["MB"] = static_cast<double>(file.Bytes()) / 1e6;
}

void BM_ReadBytes(benchmark::State& state)
{
    const CaseFile& file = Case(state.range(0) != 0);
    for (auto _ : state)
    {
        std::ifstream in(file.Path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        benchmark::DoNotOptimize(bytes.data());
    }
    Finish(state, file);
}

void BM_OpenModelFile(benchmark::State& state)
{
    const CaseFile& file = Case(state.range(0) != 0);
    for (auto _ : state)
    {
        mVModel model;
        if (!model.OpenModelFile(file.Path()))
            state.SkipWithError("open failed");
        benchmark::DoNotOptimize(model.GetTeeth().data());
    }
    Finish(state, file);
}

void BM_SaveModelFile(benchmark::State& state)
{
    const CaseFile& file = Case(state.range(0) != 0);
    mVModel model;
    if (!model.OpenModelFile(file.Path()))
        state.SkipWithError("open failed");
    const std::string out = file.Path() + ".out.mvd";
    for (auto _ : state)
        if (!model.SaveModelFile(out))
            state.SkipWithError("save failed");
    std::filesystem::remove(out);
    Finish(state, file);
}

void Variants(benchmark::internal::Benchmark* b)
{
    b->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK(BM_ReadBytes)->Apply(Variants);
BENCHMARK(BM_OpenModelFile)->Apply(Variants);
BENCHMARK(BM_SaveModelFile)->Apply(Variants);
