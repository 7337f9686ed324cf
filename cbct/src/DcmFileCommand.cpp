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
        Sort();
        ok = ReadVoxels();
    }
    m_readers.clear();
    if (!ok)
        m_result.reset();
    return ok;
}

void DcmFileCommand::Sort()
{
    std::map<double, size_t, std::greater<double>> byDepth;
    for (size_t i = 0; i < m_readers.size(); ++i)
    {
        mVPoint position;
        if (!m_readers[i]->GetPosition(position))
            return;
        byDepth.emplace(position[2], i);
    }
    std::vector<std::unique_ptr<DcmSliceReader>> sorted;
    for (const auto& entry : byDepth)
        sorted.push_back(std::move(m_readers[entry.second]));
    m_readers = std::move(sorted);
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
    // A missing or non-positive spacing: z from the first two positions, else 1 mm.
    mVPoint p0, p1;
    if (!(z > 0.0) && m_readers.size() > 1 && first.GetPosition(p0) &&
        m_readers[1]->GetPosition(p1))
        z = std::fabs(p0[2] - p1[2]);
    m_result->SetPixelSpacing(x > 0.0 ? x : 1.0, y > 0.0 ? y : 1.0, z > 0.0 ? z : 1.0);
    m_result->SetDimension(first.GetColumns(), first.GetRows(),
                           first.GetFrames() * static_cast<int>(m_readers.size()));
}

bool DcmFileCommand::ReadVoxels()
{
    // Every slice fills the same size in the one buffer: another size is left out.
    const DcmSliceReader& first = *m_readers.front();
    const int columns = first.GetColumns(), rows = first.GetRows(), frames = first.GetFrames();
    std::vector<std::unique_ptr<DcmSliceReader>> kept;
    for (auto& reader : m_readers)
        if (reader->GetColumns() == columns && reader->GetRows() == rows &&
            reader->GetFrames() == frames)
            kept.push_back(std::move(reader));
    m_readers = std::move(kept);

    const int64_t sliceVoxels = first.GetVoxelCount();
    const int64_t depth = int64_t{frames} * static_cast<int64_t>(m_readers.size());
    if (depth > INT32_MAX || sliceVoxels * static_cast<int64_t>(m_readers.size()) > m_maxVoxels)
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
    for (size_t i = 0; i < m_readers.size(); ++i)
    {
        int64_t size = 0;
        if (holds[i] && !m_readers[i]->ReadPixels(voxels.get() + i * sliceVoxels, size))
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
            std::memset(voxels.get() + i * sliceVoxels, 0, static_cast<size_t>(sliceVoxels));
    m_result->SetImageData(std::move(voxels));
    return true;
}
