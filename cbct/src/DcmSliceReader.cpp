#include "cbct/DcmSliceReader.h"

#include "kit/mVUtility.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <mutex>
#include <new>

namespace
{
// The Hounsfield window: -1000 maps to 0 and 3831 to 255.
constexpr double kWindowScale = 255.0 / 4831.0;

// Keeps the RLE, JPEG and JPEG-LS decoders registered while any frame is being decoded.
class DecoderScope
{
public:
    DecoderScope()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (s_users++ == 0)
        {
            DcmRLEDecoderRegistration::registerCodecs();
            DJDecoderRegistration::registerCodecs();
            DJLSDecoderRegistration::registerCodecs();
        }
    }
    ~DecoderScope()
    {
        std::lock_guard<std::mutex> lock(s_mutex);
        if (--s_users == 0)
        {
            DJLSDecoderRegistration::cleanup();
            DJDecoderRegistration::cleanup();
            DcmRLEDecoderRegistration::cleanup();
        }
    }
    DecoderScope(const DecoderScope&) = delete;
    DecoderScope& operator=(const DecoderScope&) = delete;

private:
    static std::mutex s_mutex;
    static int s_users;
};
std::mutex DecoderScope::s_mutex;
int DecoderScope::s_users = 0;

// The whole text (spaces around it allowed) as one finite number.
bool ParseNumber(std::string text, double& value)
{
    mVUtility::trim(text);
    if (text.empty())
        return false;
    char* end = nullptr;
    const double parsed = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

bool SplitNumbers(const std::string& text, std::vector<double>& values)
{
    std::vector<std::string> parts;
    mVUtility::SplitString(text, '\\', parts);
    values.clear();
    for (const std::string& part : parts)
    {
        double v = 0.0;
        if (!ParseNumber(part, v))
            return false;
        values.push_back(v);
    }
    return true;
}

uint8_t MapToVoxel(double sample, double factor, double offset)
{
    const double v = sample * factor + offset + 0.5;
    if (v < 1.0)
        return 0;
    if (v >= 255.0)
        return 255;
    return static_cast<uint8_t>(v);
}

// The window as a table over every stored value of one sample kind: a series shares one
// rescale, so the table is built once per thread and kept while the rescale stays.
const std::vector<uint8_t>& WindowTable(int bits, bool isSigned, double factor, double offset)
{
    struct Table
    {
        int bits = 0;
        bool isSigned = false;
        double factor = 0.0, offset = 0.0;
        std::vector<uint8_t> values;
    };
    thread_local Table t_table;
    if (t_table.bits != bits || t_table.isSigned != isSigned || t_table.factor != factor ||
        t_table.offset != offset)
    {
        const int count = 1 << bits;
        t_table.values.resize(count);
        for (int raw = 0; raw < count; ++raw)
        {
            const int sample = isSigned && raw >= count / 2 ? raw - count : raw;
            t_table.values[raw] = MapToVoxel(sample, factor, offset);
        }
        t_table.bits = bits;
        t_table.isSigned = isSigned;
        t_table.factor = factor;
        t_table.offset = offset;
    }
    return t_table.values;
}

template <typename Raw>
void MapFrame(const uint8_t* frame, int columns, int rows, const uint8_t* table, uint8_t* out)
{
    for (int r = 0; r < rows; ++r)
    {
        // Rows are stored top to bottom; the volume keeps them bottom to top.
        const uint8_t* in = frame + static_cast<size_t>(rows - 1 - r) * columns * sizeof(Raw);
        uint8_t* row = out + static_cast<size_t>(r) * columns;
        for (int c = 0; c < columns; ++c)
        {
            Raw raw;
            std::memcpy(&raw, in + static_cast<size_t>(c) * sizeof(Raw), sizeof(Raw));
            row[c] = table[raw];
        }
    }
}
} // namespace

DcmSliceReader::DcmSliceReader() = default;

DcmSliceReader::~DcmSliceReader() = default;

bool DcmSliceReader::Load(const std::string& path)
{
    Close();
    auto file = std::make_unique<DcmFileFormat>();
    if (file->loadFile(path.c_str()).bad())
        return false;
    DcmDataset* data = file->getDataset();
    Uint16 columns = 0, rows = 0;
    m_columns = data->findAndGetUint16(DCM_Columns, columns).good() ? columns : -1;
    m_rows = data->findAndGetUint16(DCM_Rows, rows).good() ? rows : -1;
    // Number of Frames is an integer string: a 16-bit read of it fails.
    Sint32 frames = 0;
    m_frames = data->findAndGetSint32(DCM_NumberOfFrames, frames).good() && frames > 0 ? frames : 1;
    m_file = std::move(file);
    return m_columns >= 1 && m_rows >= 1;
}

int64_t DcmSliceReader::GetVoxelCount() const
{
    return int64_t{m_columns} * m_rows * m_frames;
}

uint32_t DcmSliceReader::FrameBytes() const
{
    DcmElement* pixels = nullptr;
    Uint32 frameSize = 0;
    if (!m_file)
        return 0;
    DcmDataset* data = m_file->getDataset();
    if (data->findAndGetElement(DCM_PixelData, pixels).bad() || !pixels ||
        pixels->getUncompressedFrameSize(data, frameSize).bad())
        return 0;
    return frameSize;
}

bool DcmSliceReader::HoldsFrames() const
{
    if (!m_file)
        return false;
    DcmDataset* data = m_file->getDataset();
    Uint16 bitsAllocated = 0, samples = 1;
    if (data->findAndGetUint16(DCM_BitsAllocated, bitsAllocated).bad() ||
        (bitsAllocated != 8 && bitsAllocated != 16))
        return false;
    data->findAndGetUint16(DCM_SamplesPerPixel, samples);
    if (samples != 1)
        return false;
    DcmElement* element = nullptr;
    const uint64_t frameBytes = FrameBytes();
    if (frameBytes < static_cast<uint64_t>(m_columns) * m_rows * (bitsAllocated / 8) ||
        data->findAndGetElement(DCM_PixelData, element).bad() || !element ||
        element->ident() != EVR_PixelData)
        return false;
    auto* pixels = static_cast<DcmPixelData*>(element);
    const E_TransferSyntax xfer = data->getOriginalXfer();
    if (!DcmXfer(xfer).isEncapsulated())
        return pixels->getLengthField() != DCM_UndefinedLength &&
               pixels->getLengthField() / frameBytes >= static_cast<uint64_t>(m_frames);
    // Item 0 is the offset table; a frame takes one fragment or more.
    DcmPixelSequence* fragments = nullptr;
    if (pixels->getEncapsulatedRepresentation(xfer, nullptr, fragments).bad() || !fragments)
        return false;
    int64_t withData = 0;
    for (unsigned long i = 1; i < fragments->card(); ++i)
    {
        DcmPixelItem* fragment = nullptr;
        if (fragments->getItem(fragment, i).good() && fragment && fragment->getLengthField() > 0)
            ++withData;
    }
    return withData >= m_frames;
}

bool DcmSliceReader::ReadFrame(int frame, std::vector<uint8_t>& bytes) const
{
    const uint32_t frameBytes = FrameBytes();
    bool read = false;
    if (frameBytes > 0)
    {
        DcmDataset* data = m_file->getDataset();
        DcmElement* pixels = nullptr;
        data->findAndGetElement(DCM_PixelData, pixels);
        std::unique_ptr<DecoderScope> decoders;
        if (DcmXfer(data->getOriginalXfer()).isEncapsulated())
            decoders = std::make_unique<DecoderScope>();
        Uint32 startFragment = 0;
        OFString colorModel;
        try
        {
            // Cleared for every frame: a decoder may write less than the frame.
            bytes.assign(frameBytes, 0);
            read = pixels
                       ->getUncompressedFrame(data, static_cast<Uint32>(frame), startFragment,
                                              bytes.data(), frameBytes, colorModel)
                       .good();
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    if (!read)
        std::vector<uint8_t>().swap(bytes);
    return read;
}

bool DcmSliceReader::ReadPixels(uint8_t* destination, int64_t& size) const
{
    size = GetVoxelCount();
    if (!HoldsFrames())
        return false;
    DcmDataset* data = m_file->getDataset();
    Uint16 bitsAllocated = 0, representation = 0;
    data->findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    data->findAndGetUint16(DCM_PixelRepresentation, representation);

    double intercept = 0.0, slope = 0.0;
    GetRescale(intercept, slope);
    if (slope == 0.0)
        slope = 1.0;
    const double factor = slope * kWindowScale;
    const double offset = (intercept + 1000.0) * kWindowScale;
    const size_t frameVoxels = static_cast<size_t>(m_columns) * m_rows;
    const uint8_t* table = WindowTable(bitsAllocated, representation == 1, factor, offset).data();
    // One frame's samples at a time, released when the file is mapped.
    std::vector<uint8_t> frame;
    for (int i = 0; i < m_frames; ++i)
    {
        if (!ReadFrame(i, frame))
        {
            std::memset(destination, 0, i * frameVoxels);
            return false;
        }
        uint8_t* out = destination + i * frameVoxels;
        if (bitsAllocated == 8)
            MapFrame<uint8_t>(frame.data(), m_columns, m_rows, table, out);
        else
            MapFrame<uint16_t>(frame.data(), m_columns, m_rows, table, out);
    }
    return true;
}

bool DcmSliceReader::GetPosition(mVPoint& position) const
{
    OFString text;
    std::vector<double> values;
    if (!m_file ||
        m_file->getDataset()->findAndGetOFStringArray(DCM_ImagePositionPatient, text).bad() ||
        !SplitNumbers(text.c_str(), values) || values.size() != 3)
        return false;
    position.Set(values[0], values[1], values[2]);
    return true;
}

bool DcmSliceReader::GetPixelSpacing(double& x, double& y, double& z) const
{
    if (!m_file)
        return false;
    DcmDataset* data = m_file->getDataset();
    Float64 thickness = 0.0;
    const bool haveZ = data->findAndGetFloat64(DCM_SliceThickness, thickness).good();
    if (haveZ)
        z = thickness;
    OFString text;
    std::vector<double> values;
    if (data->findAndGetOFStringArray(DCM_PixelSpacing, text).bad() ||
        !SplitNumbers(text.c_str(), values))
        return false;
    // DICOM gives the spacing between rows (y) first, then between columns (x).
    if (values.size() == 1)
        x = y = values[0];
    else if (values.size() == 2)
    {
        y = values[0];
        x = values[1];
    }
    return haveZ;
}

bool DcmSliceReader::GetRescale(double& intercept, double& slope) const
{
    if (!m_file)
        return false;
    DcmDataset* data = m_file->getDataset();
    OFString interceptText, slopeText;
    if (data->findAndGetOFStringArray(DCM_RescaleIntercept, interceptText).bad() ||
        data->findAndGetOFStringArray(DCM_RescaleSlope, slopeText).bad())
        return false;
    std::vector<double> values;
    if (!SplitNumbers(interceptText.c_str(), values) || values.size() != 1)
        return false;
    intercept = values[0];
    if (!SplitNumbers(slopeText.c_str(), values) || values.size() != 1)
        return false;
    slope = values[0];
    return true;
}

std::string DcmSliceReader::GetText(uint16_t group, uint16_t element) const
{
    OFString text;
    // Texts in UTF-8 whatever the file's character set (a set that cannot be converted keeps
    // its bytes); converted on first use, as only the first slice's texts are read.
    if (m_file && !m_utf8)
    {
        m_file->getDataset()->convertToUTF8();
        m_utf8 = true;
    }
    if (!m_file ||
        m_file->getDataset()->findAndGetOFStringArray(DcmTagKey(group, element), text).bad())
        return std::string();
    return text.c_str();
}

std::string DcmSliceReader::GetPatientName() const
{
    std::string name = GetText(0x0010, 0x0010);
    if (name.compare(0, 3, "==^") == 0)
        name.erase(0, 3);
    return name;
}

std::string DcmSliceReader::GetPatientBirthday() const
{
    return GetText(0x0010, 0x0030);
}

std::string DcmSliceReader::GetPatientSex() const
{
    return GetText(0x0010, 0x0040);
}

void DcmSliceReader::Close()
{
    m_file.reset();
    m_utf8 = false;
    m_columns = -1;
    m_rows = -1;
    m_frames = 1;
}
