// Opening a case (its model file and both plan files) next to reading the same bytes with
// fread, for the sample case and the heavy case (two jaws of 300k faces, 28 crowns of 20k
// faces), and saving the model file.
// The case folders are written once into a temporary folder and reused by later runs, so a
// run of one benchmark in its own process shows that work's peak memory alone (the maxrssMB
// counter, or /usr/bin/time -v):
//   taskset -c 0,1 bench_casefile --benchmark_filter='BM_OpenCase/heavy:1'
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanStage.h"
#include "tools/samplecase/mVSampleAppliances.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <algorithm>
#include <array>
#include <benchmark/benchmark.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{
[[noreturn]] void Abort(const std::string& why)
{
    std::cerr << "bench_casefile: " << why << '\n';
    std::abort();
}

// Reads past the length word and the header text of a guarded file.
bool SkipFrame(std::ifstream& in)
{
    int32_t words[2] = {0, 0};
    return static_cast<bool>(in.read(reinterpret_cast<char*>(words), sizeof words)) &&
           words[1] >= 0 && static_cast<bool>(in.seekg(words[1], std::ios::cur));
}

// True when both guarded files carry the same body (what follows the header), compared a
// block at a time so that the check adds little to the peak memory.
bool SameBody(const std::string& a, const std::string& b)
{
    std::ifstream inA(a, std::ios::binary), inB(b, std::ios::binary);
    if (!SkipFrame(inA) || !SkipFrame(inB))
        return false;
    std::vector<char> blockA(1 << 20), blockB(1 << 20);
    while (true)
    {
        inA.read(blockA.data(), static_cast<std::streamsize>(blockA.size()));
        inB.read(blockB.data(), static_cast<std::streamsize>(blockB.size()));
        if (inA.gcount() != inB.gcount() ||
            !std::equal(blockA.begin(), blockA.begin() + inA.gcount(), blockB.begin()))
            return false;
        if (inA.gcount() == 0)
            return true;
    }
}

class CaseFolder
{
public:
    explicit CaseFolder(bool heavy) : m_heavy(heavy)
    {
        const std::filesystem::path root = std::filesystem::temp_directory_path() /
                                           "molvex_bench_casefile" / (heavy ? "heavy" : "sample");
        m_folder =
            (root / (std::string(mVSampleCase::PatientNo) + "-" + mVSampleCase::PatientName) /
             mVSampleCase::CaseNo)
                .string();
        m_files = {mVSampleCase::ModelPath(m_folder),
                   mVSamplePlans::PlanPath(m_folder, mVSamplePlans::AlignerPlanId),
                   mVSamplePlans::PlanPath(m_folder, mVSamplePlans::BracketPlanId)};
        bool present = true;
        for (const std::string& file : m_files)
            present = present && std::filesystem::exists(file);
        if (!present &&
            mVSampleCase::WriteCaseFolder(
                *mVSampleCase::Build(heavy ? mVSampleCaseOptions::Heavy() : mVSampleCaseOptions()),
                root.string()) != m_folder)
            Abort("cannot write the case folder under " + root.string());
        // The plans' attachments come from the process-wide attachment library.
        if (!mVSampleAppliances::LoadAttachmentKit())
            Abort("cannot load the sample attachment library");
        for (const std::string& file : m_files)
            m_bytes += static_cast<int64_t>(std::filesystem::file_size(file));
    }
    const std::string& Folder() const { return m_folder; }
    const std::string& ModelPath() const { return m_files[0]; }
    const std::array<std::string, 3>& Files() const { return m_files; }
    int64_t Bytes() const { return m_bytes; }
    const char* Label() const { return m_heavy ? "open heavy case" : "open sample case"; }

private:
    bool m_heavy;
    std::string m_folder;
    std::array<std::string, 3> m_files;
    int64_t m_bytes = 0;
};

const CaseFolder& Case(const benchmark::State& state)
{
    if (state.range(0) != 0)
    {
        static const CaseFolder heavy(true);
        return heavy;
    }
    static const CaseFolder sample(false);
    return sample;
}

// Swallows what the readers print to standard output, so the benchmark's table stays
// readable.
class QuietStdout
{
public:
    QuietStdout() : m_saved(std::cout.rdbuf(&m_sink)) {}
    ~QuietStdout() { std::cout.rdbuf(m_saved); }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    struct Sink : std::streambuf
    {
        int_type overflow(int_type c) override { return traits_type::not_eof(c); }
    };
    Sink m_sink;
    std::streambuf* m_saved;
};

// What the program does when it opens a local case: the model file, then each plan.
bool OpenCase(const CaseFolder& folder, mVModel& model)
{
    const QuietStdout quiet;
    if (!model.OpenModelFile(folder.ModelPath()))
        return false;
    for (size_t i = 1; i < folder.Files().size(); ++i)
        if (model.OpenPlanFile(folder.Files()[i]) == nullptr)
            return false;
    return true;
}

// Opening must give back every record: the jaws, gums and 28 teeth, both plans with their
// steps, and the same body bytes when saved again.
void CheckOpenCase(const CaseFolder& folder)
{
    mVModel model;
    if (!OpenCase(folder, model))
        Abort("the case does not open: " + folder.Folder());
    if (model.GetJaws().size() != 2 || model.GetGums().size() != 2 || model.GetTeeth().size() != 28)
        Abort("the model holds the wrong number of jaws, gums or teeth");
    const std::vector<mVPlan*>& plans = model.GetPlanMgr().GetPlanList();
    if (plans.size() != 2 || plans[0]->GetStage(0) == nullptr ||
        plans[0]->GetStage(0)->GetStepCount() != mVSamplePlans::AlignerSteps ||
        plans[1]->GetStage(0) == nullptr)
        Abort("the plans do not hold their stages and steps");

    const std::string resaved = folder.ModelPath() + ".check.mvd";
    if (!model.SaveModelFile(resaved))
        Abort("cannot save the opened model");
    const bool same = SameBody(resaved, folder.ModelPath());
    std::filesystem::remove(resaved);
    if (!same)
        Abort("the model saved again differs from its file");
    for (size_t i = 1; i < folder.Files().size(); ++i)
    {
        const QuietStdout quiet;
        const std::unique_ptr<mVPlan> plan = model.OpenOtherPlan(folder.Files()[i]);
        const std::string planCopy = folder.Files()[i] + ".check.mvp";
        if (!plan || !model.SavePlanFile(planCopy, *plan))
            Abort("cannot read or save the plan " + folder.Files()[i]);
        const bool samePlan = SameBody(planCopy, folder.Files()[i]);
        std::filesystem::remove(planCopy);
        if (!samePlan)
            Abort("the plan saved again differs from its file: " + folder.Files()[i]);
    }
}

// The floor: each file read whole with fread into a buffer that is already there, so only
// the reading is timed (a fresh buffer would add the kernel's first touch of its pages).
bool ReadWhole(const std::string& path, std::vector<char>& buffer)
{
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    bool ok = std::fseek(file, 0, SEEK_END) == 0;
    const long size = ok ? std::ftell(file) : -1;
    ok = ok && size >= 0 && std::fseek(file, 0, SEEK_SET) == 0;
    if (ok)
    {
        buffer.resize(static_cast<size_t>(size));
        ok = std::fread(buffer.data(), 1, buffer.size(), file) == buffer.size();
    }
    std::fclose(file);
    return ok;
}

void CheckReadWhole(const CaseFolder& folder)
{
    for (const std::string& path : folder.Files())
    {
        std::vector<char> bytes;
        if (!ReadWhole(path, bytes))
            Abort("fread failed on " + path);
        std::ifstream in(path, std::ios::binary);
        std::vector<char> block(1 << 20);
        size_t at = 0;
        while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        {
            const size_t n = static_cast<size_t>(in.gcount());
            if (at + n > bytes.size() ||
                !std::equal(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(n),
                            bytes.begin() + static_cast<std::ptrdiff_t>(at)))
                Abort("fread gave other bytes than the file holds: " + path);
            at += n;
        }
        if (at != bytes.size())
            Abort("fread gave fewer bytes than the file holds: " + path);
    }
}

double PeakMegabytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Finish(benchmark::State& state, const CaseFolder& folder)
{
    state.SetBytesProcessed(state.iterations() * folder.Bytes());
    state.counters["MB"] = static_cast<double>(folder.Bytes()) / 1e6;
    state.counters["maxrssMB"] = PeakMegabytes();
}

void BM_OpenCase(benchmark::State& state)
{
    const CaseFolder& folder = Case(state);
    static bool checked[2] = {false, false};
    if (!checked[state.range(0)])
        CheckOpenCase(folder);
    checked[state.range(0)] = true;
    for (auto _ : state)
    {
        auto model = std::make_unique<mVModel>();
        if (!OpenCase(folder, *model))
            Abort("the case does not open");
        benchmark::DoNotOptimize(model->GetTeeth().data());
        // Freeing the case is not part of opening it.
        state.PauseTiming();
        model.reset();
        state.ResumeTiming();
    }
    state.SetLabel(std::string(folder.Label()) + "|ours");
    Finish(state, folder);
}

void BM_ReadCaseBytes(benchmark::State& state)
{
    const CaseFolder& folder = Case(state);
    CheckReadWhole(folder);
    std::array<std::vector<char>, 3> files;
    for (size_t i = 0; i < files.size(); ++i)
        files[i].reserve(std::filesystem::file_size(folder.Files()[i]));
    for (auto _ : state)
    {
        for (size_t i = 0; i < files.size(); ++i)
            if (!ReadWhole(folder.Files()[i], files[i]))
                Abort("fread failed");
        benchmark::DoNotOptimize(files[0].data());
    }
    state.SetLabel(std::string(folder.Label()) + "|fread");
    Finish(state, folder);
}

void BM_SaveModelFile(benchmark::State& state)
{
    const CaseFolder& folder = Case(state);
    mVModel model;
    if (!OpenCase(folder, model))
        Abort("the case does not open");
    const std::string out = folder.ModelPath() + ".out.mvd";
    for (auto _ : state)
        if (!model.SaveModelFile(out))
            Abort("save failed");
    std::filesystem::remove(out);
    Finish(state, folder);
}

void Variants(benchmark::internal::Benchmark* b)
{
    b->ArgName("heavy")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
}
} // namespace

BENCHMARK(BM_ReadCaseBytes)->Apply(Variants);
BENCHMARK(BM_OpenCase)->Apply(Variants);
BENCHMARK(BM_SaveModelFile)->Apply(Variants);
