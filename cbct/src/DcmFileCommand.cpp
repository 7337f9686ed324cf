#include "cbct/DcmFileCommand.h"

#include "cbct/DcmSliceReader.h"
#include "core/model/mVCbct.h"
#include "kit/mVUtility.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <new>

DcmFileCommand::DcmFileCommand(const std::string& folder)
    : m_folder(folder), m_maxVoxels(mVCbct::MaxVoxelCount)
{
}

DcmFileCommand::~DcmFileCommand() = default;

void DcmFileCommand::SetMaxVoxelCount(int64_t count)
{
    m_maxVoxels = std::clamp<int64_t>(count, 0, mVCbct::MaxVoxelCount);
}

bool DcmFileCommand::Execute()
{
    m_result.reset();
    std::vector<std::string> paths;
    mVUtility::WalkerFolder(m_folder, "dcm", paths);
    m_readers.reserve(400);
    // The loaded files are held until the series is read: they share one budget of what DCMTK
    // may spend on them, that of one file grown with the series they declare.
    DcmSliceReader::Budget budget(m_maxVoxels);
    for (const std::string& path : paths)
    {
        auto reader = std::make_unique<DcmSliceReader>();
        const bool loaded = reader->Load(path, budget);
        if (budget.Spent())
        {
            std::cerr << "DcmFileCommand: the files in " << m_folder << " " << budget.SpentText()
                      << '\n';
            m_readers.clear();
            return false;
        }
        if (loaded)
        {
            budget.Grow(reader->GetFrames(), reader->GetVoxelCount());
            m_readers.push_back(std::move(reader));
        }
    }
    bool ok = false;
    if (m_readers.empty())
        std::cerr << "DcmFileCommand: no DICOM slice in " << m_folder << '\n';
    else
    {
        AssembleSeries();
        ok = ReadVoxels();
    }
    m_readers.clear();
    if (!ok)
        m_result.reset();
    return ok;
}

namespace
{
// The readers whose flag is set, in their order.
void KeepMarked(std::vector<std::unique_ptr<DcmSliceReader>>& readers,
                const std::vector<bool>& keep)
{
    std::vector<std::unique_ptr<DcmSliceReader>> kept;
    for (size_t i = 0; i < readers.size(); ++i)
        if (keep[i])
            kept.push_back(std::move(readers[i]));
    readers = std::move(kept);
}

std::string SeriesName(const std::string& uid)
{
    return uid.empty() ? std::string("(no Series Instance UID)") : uid;
}
} // namespace

void DcmFileCommand::AssembleSeries()
{
    KeepLargestSeries();
    KeepOneOrientation();
    Sort();
    KeepOneSize();
}

void DcmFileCommand::KeepLargestSeries()
{
    // The series in the order of their first file, each with its frames.
    std::vector<std::pair<std::string, int64_t>> series;
    std::map<std::string, size_t> indexOf;
    std::vector<size_t> seriesOf;
    for (const auto& reader : m_readers)
    {
        const auto found = indexOf.emplace(reader->GetSeriesUid(), series.size());
        if (found.second)
            series.emplace_back(found.first->first, 0);
        series[found.first->second].second += reader->GetFrames();
        seriesOf.push_back(found.first->second);
    }
    if (series.size() < 2)
        return;
    size_t read = 0;
    for (size_t i = 1; i < series.size(); ++i)
        if (series[i].second > series[read].second)
            read = i;
    std::string leftOut;
    for (size_t i = 0; i < series.size(); ++i)
        if (i != read)
            leftOut += (leftOut.empty() ? "" : ", ") + SeriesName(series[i].first) + " (" +
                       std::to_string(series[i].second) + " frames)";
    std::cerr << "DcmFileCommand: " << m_folder << " holds " << series.size() << " series; read "
              << SeriesName(series[read].first) << " (" << series[read].second
              << " frames), left out " << leftOut << '\n';
    std::vector<bool> keep;
    for (const size_t s : seriesOf)
        keep.push_back(s == read);
    KeepMarked(m_readers, keep);
}

void DcmFileCommand::KeepOneOrientation()
{
    m_normal = mVVector(0.0, 0.0, 1.0);
    const auto first =
        std::find_if(m_readers.begin(), m_readers.end(),
                     [this](const auto& reader) { return reader->GetNormal(m_normal); });
    if (first == m_readers.end())
        return;
    // Slices of another orientation cannot be stacked along this normal; a file without one
    // is taken to share it.
    constexpr double kSameWay = 1.0 - 1e-4;
    std::vector<bool> keep;
    for (const auto& reader : m_readers)
    {
        mVVector normal;
        keep.push_back(!reader->GetNormal(normal) || normal % m_normal >= kSameWay);
        if (!keep.back())
            std::cerr << "DcmFileCommand: " << reader->GetPath() << " faces another way than "
                      << (*first)->GetPath() << "; left out\n";
    }
    KeepMarked(m_readers, keep);
}

void DcmFileCommand::Sort()
{
    std::vector<double> along;
    for (const auto& reader : m_readers)
    {
        mVPoint position;
        if (!reader->GetPosition(position))
            return;
        along.push_back((position - mVPoint()) % m_normal);
    }
    std::map<double, size_t, std::greater<double>> byDepth;
    for (size_t i = 0; i < m_readers.size(); ++i)
    {
        const auto placed = byDepth.emplace(along[i], i);
        if (!placed.second)
            std::cerr << "DcmFileCommand: " << m_readers[i]->GetPath()
                      << " lies at the position of " << m_readers[placed.first->second]->GetPath()
                      << "; left out\n";
    }
    std::vector<std::unique_ptr<DcmSliceReader>> sorted;
    for (const auto& entry : byDepth)
        sorted.push_back(std::move(m_readers[entry.second]));
    m_readers = std::move(sorted);
}

void DcmFileCommand::KeepOneSize()
{
    // Every slice fills the same size in the one buffer.
    const DcmSliceReader& first = *m_readers.front();
    std::vector<bool> keep;
    for (const auto& reader : m_readers)
    {
        keep.push_back(reader->GetColumns() == first.GetColumns() &&
                       reader->GetRows() == first.GetRows());
        if (!keep.back())
            std::cerr << "DcmFileCommand: " << reader->GetPath() << " holds "
                      << reader->GetColumns() << " x " << reader->GetRows()
                      << " pixels, not the series' " << first.GetColumns() << " x "
                      << first.GetRows() << "; left out\n";
    }
    KeepMarked(m_readers, keep);
}

void DcmFileCommand::FillPatientInfo()
{
    const DcmSliceReader& first = *m_readers.front();
    m_result->SetPatientInfo(first.GetPatientName(), first.GetPatientBirthday(),
                             first.GetPatientSex());
}

void DcmFileCommand::FillImageInfo()
{
    const DcmSliceReader& first = *m_readers.front();
    double x = 0.0, y = 0.0, z = 0.0;
    first.GetPixelSpacing(x, y, z);
    // The slices' own distance where their positions tell it: Slice Thickness is their height,
    // which overlapping slices exceed. A missing or non-positive spacing: 1 mm.
    const double between = PositionSpacing();
    if (between > 0.0)
        z = between;
    m_result->SetPixelSpacing(x > 0.0 ? x : 1.0, y > 0.0 ? y : 1.0, z > 0.0 ? z : 1.0);
    m_result->SetDimension(first.GetColumns(), first.GetRows(), static_cast<int>(Depth()));
}

double DcmFileCommand::PositionSpacing() const
{
    std::vector<mVPoint> all, positions;
    for (const auto& reader : m_readers)
    {
        if (!reader->GetPositions(positions))
            return 0.0;
        all.insert(all.end(), positions.begin(), positions.end());
    }
    if (all.size() < 2)
        return 0.0;
    // The span over the gaps: the distance of consecutive slices, as even as the volume
    // holds them.
    const double span = (all.front() - all.back()) % m_normal;
    return span / static_cast<double>(all.size() - 1);
}

int64_t DcmFileCommand::Depth() const
{
    int64_t depth = 0;
    for (const auto& reader : m_readers)
        depth += reader->GetFrames();
    return depth;
}

bool DcmFileCommand::ReadVoxels()
{
    // Every file of the series holds frames of the first one's size, each file its own count.
    const DcmSliceReader& first = *m_readers.front();
    const int64_t frameVoxels = int64_t{first.GetColumns()} * first.GetRows();
    const int64_t depth = Depth();
    if (depth > INT32_MAX || frameVoxels * depth > m_maxVoxels)
    {
        std::cerr << "DcmFileCommand: the series in " << m_folder << " is too large\n";
        return false;
    }
    // Slices whose pixel data cannot hold their frames count as failed before anything is
    // allocated, so a file declaring more than it holds costs nothing.
    std::vector<bool> holds(m_readers.size());
    size_t failed = 0;
    for (size_t i = 0; i < m_readers.size(); ++i)
    {
        holds[i] = m_readers[i]->HoldsFrames();
        failed += holds[i] ? 0 : 1;
    }
    if (failed > m_readers.size() / 2)
    {
        std::cerr << "DcmFileCommand: " << failed << " of " << m_readers.size()
                  << " slices are no 8- or 16-bit grey or hold too little pixel data in "
                  << m_folder << '\n';
        return false;
    }
    m_result = std::make_unique<mVCbct>();
    m_result->SetNeedCompress(true);
    FillPatientInfo();
    FillImageInfo();

    // Not cleared here: every slice writes its place, and a failed one is cleared once the
    // series is kept, so a refused series touches no more than it filled.
    std::unique_ptr<uint8_t[]> voxels(new (std::nothrow)
                                          uint8_t[static_cast<size_t>(m_result->GetDataSize())]);
    if (!voxels)
    {
        std::cerr << "DcmFileCommand: no memory for the voxels\n";
        return false;
    }
    // Each file's place in the buffer: the frames of the files before it.
    std::vector<int64_t> offsets;
    int64_t offset = 0;
    for (const auto& reader : m_readers)
    {
        offsets.push_back(offset);
        offset += reader->GetVoxelCount();
    }
    for (size_t i = 0; i < m_readers.size(); ++i)
    {
        int64_t size = 0;
        if (holds[i] && !m_readers[i]->ReadPixels(voxels.get() + offsets[i], size))
        {
            holds[i] = false;
            ++failed;
        }
    }
    if (failed > m_readers.size() / 2)
    {
        std::cerr << "DcmFileCommand: " << failed << " of " << m_readers.size()
                  << " slices could not be decoded\n";
        return false;
    }
    for (size_t i = 0; i < m_readers.size(); ++i)
        if (!holds[i])
            std::memset(voxels.get() + offsets[i], 0,
                        static_cast<size_t>(m_readers[i]->GetVoxelCount()));
    m_result->SetImageData(std::move(voxels));
    return true;
}
