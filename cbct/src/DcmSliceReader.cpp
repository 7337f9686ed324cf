#include "cbct/DcmSliceReader.h"

#include "kit/mVUtility.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <dcmtk/dcmdata/dccodec.h>
#include <dcmtk/dcmdata/dcdatset.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfcache.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcistrmb.h>
#include <dcmtk/dcmdata/dcistrmf.h>
#include <dcmtk/dcmdata/dcpixel.h>
#include <dcmtk/dcmdata/dcpixseq.h>
#include <dcmtk/dcmdata/dcpxitem.h>
#include <dcmtk/dcmdata/dcrledec.h>
#include <dcmtk/dcmdata/dcrledrg.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvr.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmjpeg/djdecode.h>
#include <dcmtk/dcmjpls/djdecode.h>
#include <dcmtk/oflog/oflog.h>
#include <dcmtk/ofstd/ofstd.h>
#include <iostream>
#include <mutex>
#include <new>
#include <numeric>
#include <sstream>
#include <utility>

namespace
{
// The Hounsfield window: -1000 maps to 0 and 3831 to 255.
constexpr double kWindowScale = 255.0 / 4831.0;

// DCMTK logs through its own logger to standard error, at its default level a warning or two
// for each odd element: a deflated file of a million empty elements wrote two million lines.
// Only its errors are kept, which end the reading of a file; set once, before the library
// first reads one.
void KeepOnlyDcmtkErrors()
{
    static std::once_flag s_once;
    std::call_once(s_once,
                   [] { OFLog::getLogger("dcmtk").setLogLevel(OFLogger::ERROR_LOG_LEVEL); });
}

// The value of an element a deflated data set leaves out: DCMTK passes over it as it reads (it
// cannot leave a deflated value on disk), and reading it later finds nothing.
class LeftOutValue : public DcmInputStreamFactory
{
public:
    DcmInputStream* create() const override
    {
        auto* stream = new DcmInputBufferStream;
        stream->setEos();
        return stream;
    }
    DcmInputStreamFactory* clone() const override { return new LeftOutValue; }
    // Not a file's: DCMTK reads it through create().
    DcmInputStreamFactoryType ident() const override { return DFT_DcmInputTempFileStreamFactory; }
};

// A stream that bounds what the structure of the data set costs DCMTK, which marks the stream
// before each header it reads (to put a cut one back). DCMTK reads a sequence's items and an
// item's elements by recursion, one call of its item or sequence reader a level, so the stack
// where mark() is called tells which call reads the header: a call deeper than the last one is
// a level down, a shallower one means the calls below it returned. The stream ends, before the
// header's contents are read, once sequences nest too deep, one item holds too many elements,
// the file too many headers, or the file and the budget's earlier files together too many
// headers, sorted-insert steps, creator lookups or inflated bytes: the parser stops there
// instead of at the end of the file (or of the reading thread's stack).
template <class Stream> class StructureBound : public Stream
{
public:
    enum class Refusal
    {
        None,
        TooDeep,
        ItemTooLong,
        TooManyHeaders,
        TooManyInsertSteps,
        TooManyCreatorLookups,
        TooManyInflatedHeaders,
        ValueLongerThanInflated,
        TooManyInflatedBytes,
        PixelDataLongerThanFrames,
        PixelDataPastVoxels
    };
    // Each header as counted: how many readers were open and how many headers the one reading
    // it had read.
    struct Counted
    {
        size_t readers = 0;
        unsigned long headers = 0;
        bool operator==(const Counted& other) const
        {
            return readers == other.readers && headers == other.headers;
        }
    };

    template <class... Arguments>
    explicit StructureBound(DcmSliceReader::Budget& budget, Arguments&&... arguments)
        : Stream(std::forward<Arguments>(arguments)...), m_budget(budget)
    {
    }

    Refusal GetRefusal() const { return m_refusal; }
    unsigned long GetHeaders() const { return m_headers; }
    // At most maxHeaders headers in the file (a series shares one bound among its files).
    void Limit(unsigned long maxHeaders) { m_maxHeaders = maxHeaders; }
    // The file's bytes on disk, which bound what a deflated data set may hold (see
    // MaxInflatedHeaders and MaxInflatedBytes).
    void SizeOnDisk(unsigned long long bytes) { m_fileBytes = bytes; }
    unsigned long MaxInflatedHeaders() const
    {
        return static_cast<unsigned long>(std::min<unsigned long long>(
            DcmSliceReader::MaxItemElements + m_fileBytes, m_maxHeaders));
    }
    // Deflate writes at most 258 bytes for two bits: no stream inflates to more than 1,032
    // times its bytes.
    unsigned long long MaxInflatedBytes() const { return 1032 * m_fileBytes; }
    // The data set being read, whose transfer syntax (once DCMTK knows it) tells the byte order
    // of its tags (without it they are read in both) and whose attributes read so far the
    // length of a deflated pixel data is weighed against.
    void ReadInto(DcmDataset* dataSet) { m_dataSet = dataSet; }
    // Records each header as counted into trace, which must outlive the reading.
    void Trace(std::vector<Counted>* trace) { m_trace = trace; }
    // Adds what the reading cost to the budget.
    void Spend() const
    {
        m_budget.headers += m_headers;
        m_budget.insertSteps += m_insertSteps;
        m_budget.creatorLookups += m_creatorLookups;
        m_budget.inflatedBytes += m_inflatedBytes;
        m_budget.pastVoxels = m_budget.pastVoxels || m_refusal == Refusal::PixelDataPastVoxels;
    }

    void mark() override
    {
        Stream::mark();
        if (m_refusal == Refusal::None)
            Count(reinterpret_cast<uintptr_t>(__builtin_frame_address(0)));
    }
    OFBool good() const override { return !Refused() && Stream::good(); }
    OFCondition status() const override
    {
        return Refused() ? OFCondition(EC_CorruptedData) : Stream::status();
    }
    OFBool eos() override { return Refused() || Stream::eos(); }
    offile_off_t avail() override { return Refused() ? 0 : Stream::avail(); }
    // DCMTK asks for a way to read a value above its read length later, and holds the value
    // when there is none, as for a deflated data set: such a value is left out, unless it is the
    // pixel data.
    DcmInputStreamFactory* newFactory() const override
    {
        DcmInputStreamFactory* factory = Stream::newFactory();
        if (factory == nullptr && m_deflated && !m_pixelData)
            factory = new LeftOutValue;
        return factory;
    }

private:
    // A header's tag as its four bytes read in either byte order (group, then element).
    struct Tag
    {
        uint32_t little = 0;
        uint32_t big = 0;
    };

    // One call of DCMTK's readers that read a header: where its calls to mark() stand on the
    // stack, and the headers it read.
    struct Reader
    {
        uintptr_t frame = 0;
        unsigned long items = 0;    // item headers: a sequence's items, or fragments
        unsigned long elements = 0; // every other header: an item's elements and delimiters
        unsigned long creators = 0; // private creators among the elements
        Tag largest;                // the largest tag of the sorted list, in each byte order
        // Reads implicit VR little endian, as DCMTK reads what an element of VR UN and
        // undefined length holds, whatever the data set's encoding.
        bool implicitLittle = false;
        // The last header was such an element: the reader below reads what it holds.
        bool opensImplicit = false;

        // What DCMTK may insert into one sorted list here. A sequence reads items and one
        // delimiter; an item tag among an item's elements (in the other byte order it is an
        // element to DCMTK, inserted past every larger one) counts as one of them.
        unsigned long SortedHeaders() const { return elements > 1 ? elements + items : elements; }
    };

    // A header as DCMTK reads it.
    struct Header
    {
        Uint8 bytes[12] = {};
        size_t read = 0; // of the bytes
        bool implicit = false;
        bool little = true;

        uint32_t Number(size_t at, size_t count) const
        {
            uint32_t value = 0;
            for (size_t i = 0; i < count; ++i)
                value |= uint32_t{bytes[at + i]} << (8 * (little ? i : count - 1 - i));
            return value;
        }
        uint16_t Group() const { return static_cast<uint16_t>(Number(0, 2)); }
        uint16_t Element() const { return static_cast<uint16_t>(Number(2, 2)); }
        bool IsItem() const
        {
            return (bytes[0] == 0xFE && bytes[1] == 0xFF && bytes[2] == 0x00 && bytes[3] == 0xE0) ||
                   (bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0xE0 && bytes[3] == 0x00);
        }
        // Items and delimiters, which have no VR.
        bool NoVr() const { return Group() == 0xFFFE; }
        DcmEVR Vr() const
        {
            if (implicit || NoVr())
                return EVR_UNKNOWN;
            const char name[3] = {static_cast<char>(bytes[4]), static_cast<char>(bytes[5]), 0};
            return DcmVR(name).getEVR();
        }
        // The value length the header declares: 0 when not all read.
        uint32_t Length() const
        {
            const bool wide = implicit || NoVr();
            const size_t at = wide ? 4 : DcmVR(Vr()).usesExtendedLengthEncoding() ? 8 : 6;
            const size_t count = wide || at == 8 ? 4 : 2;
            return read < at + count ? 0 : Number(at, count);
        }
        // An element of VR UN (or one DCMTK does not know) and undefined length, which DCMTK
        // reads as a sequence in implicit VR little endian.
        bool OpensImplicit() const
        {
            const DcmEVR vr = Vr();
            return !implicit && !NoVr() && (vr == EVR_UN || vr == EVR_UNKNOWN) &&
                   Length() == DCM_UndefinedLength;
        }
    };

    bool Refused() const { return m_refusal != Refusal::None; }

    // The bytes of the header after the mark (as many as DCMTK may read of it: tag, VR,
    // reserved bytes and length), how many were read; the stream is put back to the mark.
    size_t NextHeader(Uint8 (&header)[12])
    {
        const offile_off_t available = std::min<offile_off_t>(Stream::avail(), sizeof header);
        const auto read = static_cast<size_t>(available > 0 ? Stream::read(header, available) : 0);
        Stream::putback();
        return read;
    }

    // The byte orders the tags may be read in: the data set's once DCMTK has taken its
    // transfer syntax (the meta header's, or guessed from the data set's first bytes), both
    // before (the meta header's tags ascend in both).
    void TakeByteOrder()
    {
        const E_TransferSyntax xfer = m_dataSet ? m_dataSet->getOriginalXfer() : EXS_Unknown;
        if (xfer == m_xfer)
            return;
        m_xfer = xfer;
        const DcmXfer known(xfer);
        m_little = xfer == EXS_Unknown || known.getByteOrder() != EBO_BigEndian;
        m_deflated = known.getStreamCompression() != ESC_none;
        m_big = xfer == EXS_Unknown || known.getByteOrder() != EBO_LittleEndian;
        m_implicit = xfer != EXS_Unknown && known.isImplicitVR();
    }

    // The steps DCMTK's insert of the header into the reader's sorted list takes: it walks the
    // list from its end past every larger tag, so a tag above the list's largest (in the byte
    // orders it may be read in) costs none, any other at most the list's length; a descending
    // run costs each its position. Items appended to a sequence cost none.
    unsigned long InsertSteps(Reader& reader, const Uint8 (&bytes)[12], bool item) const
    {
        if (item && reader.elements <= 1)
            return 0;
        const unsigned long listed = reader.SortedHeaders();
        const Tag tag{uint32_t{bytes[1]} << 24 | uint32_t{bytes[0]} << 16 |
                          uint32_t{bytes[3]} << 8 | bytes[2],
                      uint32_t{bytes[0]} << 24 | uint32_t{bytes[1]} << 16 |
                          uint32_t{bytes[2]} << 8 | bytes[3]};
        const bool little = m_little || reader.implicitLittle;
        const bool big = m_big && !reader.implicitLittle;
        const bool above = listed == 0 || ((!little || tag.little > reader.largest.little) &&
                                           (!big || tag.big > reader.largest.big));
        reader.largest.little = std::max(reader.largest.little, tag.little);
        reader.largest.big = std::max(reader.largest.big, tag.big);
        return above ? 0 : listed;
    }

    // DCMTK looks each private element (odd group, element 1000 and above) up in its item's
    // list of private creators (odd group, element 0010 to 00FF), walking it from its start:
    // as many steps as the item holds creators, at most.
    static unsigned long CreatorLookups(Reader& reader, const Header& header)
    {
        const uint16_t group = header.Group(), element = header.Element();
        if ((group & 1) == 0)
            return 0;
        if (element >= 0x0010 && element <= 0x00FF)
            ++reader.creators;
        return element >= 0x1000 ? reader.creators : 0;
    }

    // The bytes the frames of the data set read so far declare, and their voxels.
    void DeclaredPixels(uint64_t& bytes, uint64_t& voxels) const
    {
        Uint16 rows = 0, columns = 0, bits = 0, samples = 1;
        Sint32 frames = 1;
        m_dataSet->findAndGetUint16(DCM_Rows, rows);
        m_dataSet->findAndGetUint16(DCM_Columns, columns);
        m_dataSet->findAndGetUint16(DCM_BitsAllocated, bits);
        m_dataSet->findAndGetUint16(DCM_SamplesPerPixel, samples);
        if (m_dataSet->findAndGetSint32(DCM_NumberOfFrames, frames).bad() || frames < 1)
            frames = 1;
        voxels = uint64_t{rows} * columns * static_cast<uint64_t>(frames);
        bytes = voxels * samples * ((bits + 7u) / 8u);
    }

    // What DCMTK inflates of a deflated data set's element: its value (held when within the
    // read length, passed over when above), the pixel data when no longer than its frames and
    // within the voxels left.
    Refusal Inflated(const Header& header, bool topLevel)
    {
        m_pixelData = topLevel && header.Group() == 0x7FE0 && header.Element() == 0x0010;
        const uint32_t length = header.Length();
        if (header.NoVr() || header.Vr() == EVR_SQ || length == DCM_UndefinedLength)
            return Refusal::None;
        if (m_pixelData)
        {
            uint64_t bytes = 0, voxels = 0;
            DeclaredPixels(bytes, voxels);
            if (length > bytes + (bytes & 1))
                return Refusal::PixelDataLongerThanFrames;
            return voxels > static_cast<uint64_t>(std::max<int64_t>(m_budget.VoxelsLeft(), 0))
                       ? Refusal::PixelDataPastVoxels
                       : Refusal::None;
        }
        // Held when within the read length, passed over (inflated all the same) when above.
        m_inflatedBytes += length;
        return m_budget.inflatedBytes + m_inflatedBytes > m_budget.InflatedByteBound()
                   ? Refusal::TooManyInflatedBytes
                   : Refusal::None;
    }

    void Count(uintptr_t frame)
    {
        Header header;
        header.read = NextHeader(header.bytes);
        const bool whole = header.read >= 4;
        const bool item = whole && header.IsItem();
        // The stack grows down: readers above the caller's frame returned.
        while (!m_readers.empty() && m_readers.back().frame < frame)
        {
            if (m_readers.back().items > 0)
                --m_sequences;
            m_readers.pop_back();
        }
        if (m_readers.empty() || m_readers.back().frame != frame)
        {
            Reader reader;
            reader.frame = frame;
            reader.implicitLittle = !m_readers.empty() && (m_readers.back().implicitLittle ||
                                                           m_readers.back().opensImplicit);
            m_readers.push_back(reader);
        }
        Reader& reader = m_readers.back();
        TakeByteOrder();
        header.implicit = m_implicit || reader.implicitLittle;
        header.little = reader.implicitLittle || !(m_big && !m_little);
        reader.opensImplicit = whole && !item && header.OpensImplicit();
        if (whole)
        {
            m_insertSteps += InsertSteps(reader, header.bytes, item);
            if (!item)
                m_creatorLookups += CreatorLookups(reader, header);
        }
        if (item && reader.items++ == 0)
            ++m_sequences;
        if (!item)
            ++reader.elements;
        if (m_trace != nullptr)
            m_trace->push_back(Counted{m_readers.size(), reader.elements + reader.items});
        m_pixelData = false;
        if (m_sequences > DcmSliceReader::MaxSequenceDepth)
            m_refusal = Refusal::TooDeep;
        else if (reader.SortedHeaders() > DcmSliceReader::MaxItemElements)
            m_refusal = Refusal::ItemTooLong;
        else if (++m_headers > m_maxHeaders)
            m_refusal = Refusal::TooManyHeaders;
        else if (m_budget.insertSteps + m_insertSteps > m_budget.InsertStepBound())
            m_refusal = Refusal::TooManyInsertSteps;
        else if (m_budget.creatorLookups + m_creatorLookups > m_budget.CreatorLookupBound())
            m_refusal = Refusal::TooManyCreatorLookups;
        else if (m_deflated && m_headers > MaxInflatedHeaders())
            m_refusal = Refusal::TooManyInflatedHeaders;
        // DCMTK reserves a deflated value whole before reading it (it cannot leave it on disk).
        else if (m_deflated && whole && header.Length() != DCM_UndefinedLength &&
                 header.Length() > MaxInflatedBytes())
            m_refusal = Refusal::ValueLongerThanInflated;
        else if (m_deflated && whole)
            m_refusal = Inflated(header, m_sequences == 0);
    }

    DcmSliceReader::Budget& m_budget;
    std::vector<Reader> m_readers;
    unsigned long m_sequences = 0; // readers that read an item: sequences being read
    unsigned long m_maxHeaders = DcmSliceReader::MaxElementHeaders;
    unsigned long m_headers = 0;
    unsigned long long m_insertSteps = 0;
    unsigned long long m_creatorLookups = 0;
    unsigned long long m_inflatedBytes = 0;
    Refusal m_refusal = Refusal::None;
    std::vector<Counted>* m_trace = nullptr;
    DcmDataset* m_dataSet = nullptr;
    E_TransferSyntax m_xfer = EXS_Unknown;
    bool m_little = true, m_big = true;
    bool m_implicit = false;
    bool m_deflated = false;
    bool m_pixelData = false; // the header last counted is the data set's pixel data
    unsigned long long m_fileBytes = 0;
};

using StructureBoundStream = StructureBound<DcmInputFileStream>;

// Whether DCMTK's readers stand on the stack as the bounds take them, each call below the one
// that called it: a child sequence's reader marks the stream only a little below its item's
// (96 bytes on Debian's libdcmdata 3.6.7), and a DCMTK built otherwise could put it above, so
// that the item's count would restart after each child sequence. Read once: a small data set
// (explicit VR little endian) of a sequence whose item holds a child sequence between two
// elements, each header's reader and count as expected.
bool ReadersNestAsExpected()
{
    static const bool s_expected = []
    {
        using Stream = StructureBound<DcmInputBufferStream>;
        // Elements (0008,00ee) LO and sequences (0008,11ee) of undefined length, empty.
        const auto element = [](char e)
        { return std::string{'\x08', '\0', e, '\0', 'L', 'O', '\0', '\0'}; };
        const auto sequence = [](char e) {
            return std::string{'\x08', '\0', e, '\x11', 'S', 'Q', '\0', '\0'} +
                   std::string(4, '\xFF');
        };
        const std::string item("\xFE\xFF\x00\xE0\xFF\xFF\xFF\xFF", 8);
        const std::string itemEnd("\xFE\xFF\x0D\xE0\0\0\0\0", 8);
        const std::string sequenceEnd("\xFE\xFF\xDD\xE0\0\0\0\0", 8);
        const std::string data = element('\x01') + sequence('\x15') + item + element('\x02') +
                                 sequence('\x40') + item + element('\x03') + itemEnd + sequenceEnd +
                                 element('\x04') + itemEnd + sequenceEnd + element('\x05');
        // The data set's reader, the outer sequence's, its item's, the child sequence's and
        // its item's.
        const std::vector<Stream::Counted> expected = {{1, 1}, {1, 2}, {2, 1}, {3, 1}, {3, 2},
                                                       {4, 1}, {5, 1}, {5, 2}, {4, 2}, {3, 3},
                                                       {3, 4}, {2, 2}, {1, 3}};
        std::vector<Stream::Counted> trace;
        DcmSliceReader::Budget budget;
        Stream stream(budget);
        stream.Trace(&trace);
        stream.setBuffer(data.data(), static_cast<offile_off_t>(data.size()));
        stream.setEos();
        DcmDataset dataSet;
        dataSet.transferInit();
        const OFCondition read =
            dataSet.read(stream, EXS_LittleEndianExplicit, EGL_noChange, DCM_MaxReadLength);
        dataSet.transferEnd();
        return read.good() && trace == expected;
    }();
    return s_expected;
}

// What DcmFileFormat::loadFile does (transfer syntax detected, group lengths as they are,
// values above 4096 bytes read when asked for), over a stream that bounds the structure, within
// what the budget has left; what the reading cost is added to it.
bool ReadFile(DcmFileFormat& file, const std::string& path, DcmSliceReader::Budget& budget)
{
    if (!ReadersNestAsExpected())
    {
        std::cerr << "DcmSliceReader: " << path
                  << ": refused, DCMTK's readers do not nest on the stack as the bounds take "
                     "them\n";
        return false;
    }
    StructureBoundStream stream(budget, path.c_str());
    const unsigned long maxHeaders = static_cast<unsigned long>(std::min<unsigned long long>(
        DcmSliceReader::MaxElementHeaders,
        budget.HeaderBound() - std::min(budget.headers, budget.HeaderBound())));
    stream.Limit(maxHeaders);
    if (stream.status().bad())
        return false;
    stream.SizeOnDisk(OFStandard::getFileSize(path.c_str()));
    stream.ReadInto(file.getDataset());
    file.transferInit();
    const OFCondition read = file.read(stream, EXS_Unknown, EGL_noChange, DCM_MaxReadLength);
    file.transferEnd();
    stream.Spend();
    const std::string refused = "DcmSliceReader: " + path + ": refused, ";
    switch (stream.GetRefusal())
    {
    case StructureBoundStream::Refusal::None:
        return read.good();
    case StructureBoundStream::Refusal::TooDeep:
        std::cerr << refused << "sequences nested more than " << DcmSliceReader::MaxSequenceDepth
                  << " deep\n";
        break;
    case StructureBoundStream::Refusal::ItemTooLong:
        std::cerr << refused << "more than " << DcmSliceReader::MaxItemElements
                  << " elements in one item\n";
        break;
    case StructureBoundStream::Refusal::TooManyHeaders:
        std::cerr << refused << "more than " << maxHeaders << " elements\n";
        break;
    case StructureBoundStream::Refusal::TooManyInsertSteps:
        std::cerr << refused << "elements out of tag order past " << budget.InsertStepBound()
                  << " steps of sorting\n";
        break;
    case StructureBoundStream::Refusal::TooManyCreatorLookups:
        std::cerr << refused << "private elements past " << budget.CreatorLookupBound()
                  << " lookups of their creators\n";
        break;
    case StructureBoundStream::Refusal::TooManyInflatedHeaders:
        std::cerr << refused << "more than " << stream.MaxInflatedHeaders()
                  << " elements in a deflated file of " << OFStandard::getFileSize(path.c_str())
                  << " bytes\n";
        break;
    case StructureBoundStream::Refusal::ValueLongerThanInflated:
        std::cerr << refused << "a deflated value longer than " << stream.MaxInflatedBytes()
                  << " bytes, more than the file inflates to\n";
        break;
    case StructureBoundStream::Refusal::TooManyInflatedBytes:
        std::cerr << refused << "deflated values of more than " << budget.InflatedByteBound()
                  << " bytes besides the pixel data\n";
        break;
    case StructureBoundStream::Refusal::PixelDataLongerThanFrames:
        std::cerr << refused << "deflated pixel data longer than its frames\n";
        break;
    case StructureBoundStream::Refusal::PixelDataPastVoxels:
        std::cerr << refused << "deflated pixel data past the series' voxel budget\n";
        break;
    }
    return false;
}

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

// map takes a stored value as Raw to its voxel.
template <typename Raw, typename Map>
void MapFrame(const uint8_t* frame, int columns, int rows, const Map& map, uint8_t* out)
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
            row[c] = map(raw);
        }
    }
}

// --- What encapsulated pixel data can decode to -------------------------------------------

// DICOM part 5, annex G: an RLE frame is one fragment that opens with 16 little-endian words,
// the number of segments and each segment's offset from the fragment's start.
constexpr uint32_t kRleHeaderBytes = 64;
// A replicate run, a byte pair, decodes to at most 128 bytes: RLE's highest ratio.
constexpr uint64_t kRleMostBytesPerPair = 128;
// JPEG-LS codes a run of at most 2^15 samples in one bit (ITU T.87, A.7.1: J[RUNindex] is at
// most 15), and a run ends with its line.
constexpr uint64_t kJpegLsMostSamplesPerBit = 32768;
// libjpeg decodes every scan of a progressive stream over every block of the frame, and
// DCMTK's codecs set it no limit: a frame may have this many scans (libjpeg writes six for a
// progressive grey image; a sequential one has one).
constexpr int kMostScans = 100;

// The fewest bytes whose bits can decode to a frame of columns x rows grey samples in a JPEG
// transfer syntax, at its codec's highest ratio; 0 for a syntax the loader has no decoder for.
uint64_t LeastCodedBytes(E_TransferSyntax xfer, uint64_t columns, uint64_t rows)
{
    const uint64_t blocks = ((columns + 7) / 8) * ((rows + 7) / 8);
    uint64_t bits = 0;
    switch (xfer)
    {
    // Lossless (ITU T.81, annex H): every sample's difference is one Huffman code of 1 to 16
    // bits and nothing codes a run, so a bit a sample, whatever the sample's size.
    case EXS_JPEGProcess14:
    case EXS_JPEGProcess14SV1:
        bits = columns * rows;
        break;
    // Sequential DCT (annex F): every 8 x 8 block codes its DC difference, then its AC
    // coefficients or an end of block, each a Huffman code of a bit at least.
    case EXS_JPEGProcess1:
    case EXS_JPEGProcess2_4:
        bits = 2 * blocks;
        break;
    // Progressive DCT (annex G): a component's first scan codes every block's DC difference;
    // the AC scans may pass over runs of blocks in one symbol.
    case EXS_JPEGProcess6_8:
    case EXS_JPEGProcess10_12:
        bits = blocks;
        break;
    case EXS_JPEGLSLossless:
    case EXS_JPEGLSLossy:
        bits = rows * ((columns + kJpegLsMostSamplesPerBit - 1) / kJpegLsMostSamplesPerBit);
        break;
    default:
        return 0;
    }
    return (bits + 7) / 8;
}

uint32_t LittleEndianWord(const Uint8* bytes)
{
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 |
           uint32_t{bytes[3]} << 24;
}

// One segment of an RLE frame: where its bytes lie in the frame's fragment.
struct RleSegment
{
    uint32_t begin = 0;
    uint32_t end = 0;
};

// The segment count an RLE frame's header declares; false when the fragment holds no header.
bool RleSegmentCount(DcmPixelItem& fragment, DcmFileCache& cache, uint32_t& count)
{
    Uint8 word[4] = {};
    if (fragment.getLength() < kRleHeaderBytes ||
        fragment.getPartialValue(word, 0, 4, &cache).bad())
        return false;
    count = LittleEndianWord(word);
    return true;
}

// The segments of an RLE frame, from its header: as many as given, each after the header and
// the one before and inside the fragment (the last runs to its end, as DCMTK's codec reads it),
// and each long enough to decode to stripeBytes at 128 bytes a byte pair. False otherwise.
bool RleSegments(DcmPixelItem& fragment, uint32_t count, uint64_t stripeBytes,
                 std::vector<RleSegment>& segments)
{
    const uint32_t length = fragment.getLength();
    Uint8 header[kRleHeaderBytes] = {};
    if (length < kRleHeaderBytes || fragment.getPartialValue(header, 0, kRleHeaderBytes).bad())
        return false;
    const auto word = [&header](uint32_t i) { return LittleEndianWord(header + 4 * i); };
    if (word(0) != count)
        return false;
    segments.assign(count, RleSegment());
    for (uint32_t i = 0; i < count; ++i)
    {
        RleSegment& segment = segments[i];
        segment.begin = word(1 + i);
        segment.end = i + 1 < count ? word(2 + i) : length;
        if (segment.begin < kRleHeaderBytes || segment.end < segment.begin ||
            segment.end > length ||
            (segment.end - segment.begin) / 2 * kRleMostBytesPerPair < stripeBytes)
            return false;
    }
    return true;
}

// Whether every segment decodes to exactly stripeBytes through DCMTK's RLE decoder, the one its
// codec runs over the same bytes: the codec would fill a last segment's shortfall with its last
// byte instead of failing.
bool RleSegmentsWhole(DcmPixelItem& fragment, const std::vector<RleSegment>& segments,
                      size_t stripeBytes)
{
    Uint8* bytes = nullptr;
    if (fragment.getUint8Array(bytes).bad() || bytes == nullptr)
        return false;
    DcmRLEDecoder decoder(stripeBytes);
    if (decoder.fail())
        return false;
    for (const RleSegment& segment : segments)
    {
        decoder.clear();
        decoder.decompress(bytes + segment.begin, segment.end - segment.begin);
        if (decoder.size() != stripeBytes)
            return false;
    }
    return true;
}

// The start-of-scan markers (FF DA) in a frame's coded bytes, counted up to most + 1. Coded
// data never holds the pair (an FF there is followed by 00, in JPEG-LS by a byte below 80), so
// what a segment's contents hold only adds to the count.
int JpegScans(const Uint8* bytes, Uint32 length, int most)
{
    int scans = 0;
    for (Uint32 k = 1; k < length && scans <= most; ++k)
        if (bytes[k - 1] == 0xFF && bytes[k] == 0xDA)
            ++scans;
    return scans;
}

// What a JPEG or JPEG-LS stream declares of its frame in its frame header: an SOFn segment
// (ITU T.81, B.2.2) or SOF55 (ITU T.87, C.2.2), each a precision, lines, samples a line and
// components.
struct StreamFrame
{
    Uint8 marker = 0; // the second byte of the frame header's marker
    uint32_t precision = 0, rows = 0, columns = 0, components = 0;
};

bool IsFrameHeader(Uint8 marker)
{
    // C4 (DHT), C8 (JPG) and CC (DAC) share the range of the SOFn markers; F7 is SOF55.
    return (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) ||
           marker == 0xF7;
}

// The stream's frame header, found as libjpeg finds it: SOI first, then markers, each after any
// bytes that are not FF and any fill bytes FF; each segment skipped by its length. False when the
// stream does not open with SOI, or reaches a scan, its end or a cut segment before a frame
// header.
bool ReadStreamFrame(const Uint8* bytes, size_t length, StreamFrame& frame)
{
    if (length < 2 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    const auto word = [bytes](size_t at) { return uint32_t{bytes[at]} << 8 | bytes[at + 1]; };
    for (size_t at = 2; at < length;)
    {
        while (at < length && bytes[at] != 0xFF)
            ++at;
        while (at < length && bytes[at] == 0xFF)
            ++at;
        if (at >= length)
            return false;
        const Uint8 marker = bytes[at++];
        if (marker == 0x00 || marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // a stuffed byte, TEM or a restart: no segment
        if (marker == 0xD8 || marker == 0xD9 || marker == 0xDA || at + 2 > length)
            return false;
        const size_t segment = word(at);
        if (segment < 2 || at + segment > length)
            return false;
        if (IsFrameHeader(marker))
        {
            if (segment < 8)
                return false;
            frame.marker = marker;
            frame.precision = bytes[at + 2];
            frame.rows = word(at + 3);
            frame.columns = word(at + 5);
            frame.components = bytes[at + 7];
            return true;
        }
        at += segment;
    }
    return false;
}

// Whether the frame header's precision is one its process codes (ITU T.81: 8 bits for baseline,
// 8 or 12 for the other DCT processes, 2 to 16 for lossless; ITU T.87: 2 to 16).
bool PrecisionFitsProcess(const StreamFrame& frame)
{
    if (frame.marker == 0xC0)
        return frame.precision == 8;
    const bool lossless = frame.marker == 0xC3 || frame.marker == 0xC7 || frame.marker == 0xCB ||
                          frame.marker == 0xCF || frame.marker == 0xF7;
    if (lossless)
        return frame.precision >= 2 && frame.precision <= 16;
    return frame.precision == 8 || frame.precision == 12;
}

// What the data set declares of each frame.
struct DeclaredFrame
{
    int columns = 0, rows = 0, samples = 0, bitsAllocated = 0;
};

// Why a JPEG or JPEG-LS frame's stream does not fit the frame the data set declares; empty when
// it fits. libjpeg decodes the size its stream claims, a progressive stream whole into
// coefficient buffers before a line is handed out, so a stream claiming more than its frame
// costs what it claims: it is refused before the codec runs. A stream claiming less is left to
// the codec.
std::string StreamRefusal(const Uint8* bytes, size_t length, const DeclaredFrame& declared)
{
    StreamFrame frame;
    if (!ReadStreamFrame(bytes, length, frame))
        return "its stream has no frame header before its first scan";
    const auto columns = static_cast<uint32_t>(declared.columns);
    const auto rows = static_cast<uint32_t>(declared.rows);
    const auto samples = static_cast<uint32_t>(declared.samples);
    const auto bits = static_cast<uint32_t>(declared.bitsAllocated);
    std::ostringstream why;
    if (frame.columns == 0 || frame.rows == 0 || frame.columns > columns || frame.rows > rows)
        why << "its stream claims " << frame.columns << " x " << frame.rows
            << " samples where the data set declares " << declared.columns << " x "
            << declared.rows;
    else if (frame.components == 0 || frame.components > samples)
        why << "its stream claims " << frame.components
            << " components where the data set declares Samples per Pixel " << declared.samples;
    else if (!PrecisionFitsProcess(frame) || frame.precision > bits)
        why << "its stream claims a precision of " << frame.precision
            << " bits, which its process (marker FF" << std::hex << std::uppercase
            << int{frame.marker} << std::dec << ") or the data set's " << declared.bitsAllocated
            << " bits allocated do not admit";
    return why.str();
}

// Whether the fragment opens with a JPEG stream's SOI marker (FF D8); a fragment left on disk is
// read through the cache.
bool OpensWithSoi(DcmPixelItem& fragment, DcmFileCache& cache)
{
    Uint8 marker[2] = {};
    return fragment.getLength() >= 2 && fragment.getPartialValue(marker, 0, 2, &cache).good() &&
           marker[0] == 0xFF && marker[1] == 0xD8;
}

// The attributes DCMTK's decoders read of a frame, copied into an item of their own: the decoders
// look each up for every frame they decode, and in the data set a lookup walks its elements, so a
// file of many frames behind many elements cost their product. Null when one cannot be copied.
std::unique_ptr<DcmItem> PixelAttributes(DcmItem& data)
{
    static const DcmTagKey kTags[] = {DCM_SamplesPerPixel,
                                      DCM_PhotometricInterpretation,
                                      DCM_PlanarConfiguration,
                                      DCM_NumberOfFrames,
                                      DCM_Rows,
                                      DCM_Columns,
                                      DCM_BitsAllocated,
                                      DCM_BitsStored,
                                      DCM_HighBit,
                                      DCM_PixelRepresentation};
    auto item = std::make_unique<DcmItem>();
    for (const DcmTagKey& tag : kTags)
    {
        DcmElement* element = nullptr;
        if (data.findAndGetElement(tag, element).bad() || element == nullptr)
            continue;
        std::unique_ptr<DcmElement> copy(static_cast<DcmElement*>(element->clone()));
        if (!copy || item->insert(copy.get()).bad())
            return nullptr;
        copy.release();
    }
    return item;
}

// The fragments items[begin] up to items[end] joined into one, after an empty offset table, as
// the codecs take a frame: they reach each fragment by its index, walking the list from its
// nearer end, so the file's own list would cost every frame, and every fragment of a frame, a
// walk over the fragments. Fragments left on disk are read through the cache, not loaded.
// False when the joined bytes cannot be made.
bool JoinFragments(const std::vector<DcmPixelItem*>& items, size_t begin, size_t end,
                   DcmFileCache& cache, DcmPixelSequence& joined)
{
    uint64_t length = 0;
    for (size_t i = begin; i < end; ++i)
        length += items[i]->getLength();
    if (length >= DCM_UndefinedLength)
        return false;
    auto table = std::make_unique<DcmPixelItem>(DcmTag(DCM_Item, EVR_OB));
    auto fragment = std::make_unique<DcmPixelItem>(DcmTag(DCM_Item, EVR_OB));
    Uint8* bytes = nullptr;
    if (fragment->createUint8Array(static_cast<Uint32>(length), bytes).bad() ||
        (length > 0 && bytes == nullptr))
        return false;
    for (size_t i = begin; i < end; ++i)
    {
        const Uint32 size = items[i]->getLength();
        if (size > 0 && items[i]->getPartialValue(bytes, 0, size, &cache).bad())
            return false;
        bytes += size;
    }
    return joined.insert(table.release()).good() && joined.insert(fragment.release()).good();
}
} // namespace

// The pixel data as the reader decodes it: its transfer syntax and, when encapsulated, where
// each frame lies among the fragments.
struct DcmSliceReader::Frames
{
    E_TransferSyntax xfer = EXS_Unknown;
    bool encapsulated = false;
    int sampleBytes = 0;
    int samples = 1;
    DcmElement* pixels = nullptr;
    uint32_t frameBytes = 0; // one uncompressed frame
    // The fragments in order, the offset table left out: frame i takes items[first[i]] up to
    // items[first[i + 1]].
    std::vector<DcmPixelItem*> items;
    std::vector<size_t> first;
    // Keeps the file open while values left on disk are read.
    mutable DcmFileCache cache;
    // What the codecs read of the data set, for encapsulated data (see PixelAttributes).
    std::unique_ptr<DcmItem> attributes;
};

// What an enhanced file's functional groups give where the top level has no value.
struct DcmSliceReader::FrameGroups
{
    struct Rescale
    {
        double intercept = 0.0, slope = 0.0;
        bool known = false;
    };
    // The rescale comes from the groups: the shared group's (one entry, for every frame), else
    // each frame's own, in file order (as many as the frames that have an item).
    bool rescaled = false;
    bool sharedRescale = false;
    std::vector<Rescale> rescales;
    // The top level's, for the frames the groups give none.
    Rescale fileRescale;
    // The frames in the volume's order, by decreasing position along the normal; empty for
    // file order.
    std::vector<int> order;
    // Each frame's position in the volume's order, where every frame has its own.
    std::vector<mVPoint> positions;
    // Every frame has a position: the first one's in the volume.
    bool positioned = false;
    mVPoint position;

    // False leaves the values as they were.
    bool GetRescale(int frame, double& intercept, double& slope) const
    {
        const size_t index = sharedRescale ? 0 : static_cast<size_t>(frame);
        const Rescale& rescale =
            index < rescales.size() && rescales[index].known ? rescales[index] : fileRescale;
        if (!rescale.known)
            return false;
        intercept = rescale.intercept;
        slope = rescale.slope;
        return true;
    }
};

DcmSliceReader::DcmSliceReader() = default;

DcmSliceReader::~DcmSliceReader() = default;

bool DcmSliceReader::Load(const std::string& path)
{
    Budget budget;
    return Load(path, budget);
}

bool DcmSliceReader::Load(const std::string& path, Budget& budget)
{
    Close();
    m_path = path;
    KeepOnlyDcmtkErrors();
    auto file = std::make_unique<DcmFileFormat>();
    const unsigned long long before = budget.headers;
    const bool read = ReadFile(*file, path, budget);
    m_headers = static_cast<unsigned long>(budget.headers - before);
    if (!read)
        return false;
    DcmDataset* data = file->getDataset();
    Uint16 columns = 0, rows = 0;
    m_columns = data->findAndGetUint16(DCM_Columns, columns).good() ? columns : -1;
    m_rows = data->findAndGetUint16(DCM_Rows, rows).good() ? rows : -1;
    // Number of Frames is an integer string: a 16-bit read of it fails.
    Sint32 frames = 0;
    m_frames = data->findAndGetSint32(DCM_NumberOfFrames, frames).good() && frames > 0 ? frames : 1;
    m_file = std::move(file);
    ReadFrameGroups();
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
    Frames frames;
    return HoldsFrames(frames);
}

bool DcmSliceReader::HoldsFrames(Frames& frames) const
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
    frames.pixels = pixels;
    frames.frameBytes = static_cast<uint32_t>(frameBytes);
    frames.xfer = data->getOriginalXfer();
    frames.sampleBytes = bitsAllocated / 8;
    frames.samples = samples;
    frames.encapsulated = DcmXfer(frames.xfer).isEncapsulated();
    if (!frames.encapsulated)
        return pixels->getLengthField() != DCM_UndefinedLength &&
               pixels->getLengthField() / frameBytes >= static_cast<uint64_t>(m_frames);
    DcmPixelSequence* fragments = nullptr;
    if (pixels->getEncapsulatedRepresentation(frames.xfer, nullptr, fragments).bad() ||
        !fragments || !PlaceFrames(*fragments, frames))
        return false;
    frames.attributes = PixelAttributes(*data);
    if (!frames.attributes)
        return false;
    for (int i = 0; i < m_frames; ++i)
        if (!CanDecode(frames, i))
            return false;
    return true;
}

bool DcmSliceReader::PlaceFrames(DcmPixelSequence& fragments, Frames& frames) const
{
    // Walked once: DCMTK finds an item by its index from the first.
    DcmPixelItem* table = nullptr;
    for (DcmObject* item = fragments.nextInContainer(nullptr); item != nullptr;
         item = fragments.nextInContainer(item))
    {
        auto* fragment = static_cast<DcmPixelItem*>(item);
        if (table == nullptr)
            table = fragment;
        else
            frames.items.push_back(fragment);
    }
    const size_t count = frames.items.size();
    const auto frameCount = static_cast<size_t>(m_frames);
    if (count == 0 || count < frameCount)
        return false;
    frames.first.assign(1, 0);
    if (frameCount > 1 && count == frameCount)
    {
        for (size_t i = 1; i < frameCount; ++i)
            frames.first.push_back(i);
    }
    else if (frameCount > 1 && table->getLength() == 0)
    {
        // No offset table (DICOM part 5, A.4 allows it): a JPEG or JPEG-LS frame starts at
        // each fragment that opens with SOI, as its first fragment does; the pair never
        // stands in coded data, and every frame but the first needs one. An RLE frame is one
        // fragment.
        if (frames.xfer == EXS_RLELossless || !OpensWithSoi(*frames.items[0], frames.cache))
            return false;
        for (size_t i = 1; i < count; ++i)
            if (OpensWithSoi(*frames.items[i], frames.cache))
            {
                if (frames.first.size() == frameCount)
                    return false;
                frames.first.push_back(i);
            }
        if (frames.first.size() != frameCount)
            return false;
    }
    else if (frameCount > 1)
    {
        // Each frame's offset from the first fragment's start, counting 8 bytes of every
        // fragment's tag and length.
        Uint8* offsets = nullptr;
        if (table->getLength() != 4 * static_cast<uint64_t>(frameCount) ||
            table->getUint8Array(offsets).bad() || offsets == nullptr)
            return false;
        uint64_t position = 0;
        size_t next = 0;
        for (size_t i = 1; i < frameCount; ++i)
        {
            const uint64_t offset = LittleEndianWord(offsets + 4 * i);
            while (next < count && position < offset)
                position += uint64_t{frames.items[next++]->getLength()} + 8;
            if (position != offset || next <= frames.first.back() || next >= count)
                return false;
            frames.first.push_back(next);
        }
    }
    frames.first.push_back(count);
    return true;
}

bool DcmSliceReader::CanDecode(const Frames& frames, int frame) const
{
    const size_t begin = frames.first[static_cast<size_t>(frame)];
    const size_t end = frames.first[static_cast<size_t>(frame) + 1];
    // An RLE frame is its first fragment, a segment for each byte of a sample.
    if (frames.xfer == EXS_RLELossless)
    {
        const auto expected = static_cast<uint32_t>(frames.samples * frames.sampleBytes);
        uint32_t declared = 0;
        if (RleSegmentCount(*frames.items[begin], frames.cache, declared) && declared != expected)
        {
            std::cerr << "DcmSliceReader: " << m_path << ": frame " << frame
                      << " refused, its RLE header declares " << declared
                      << " segments where the data set's samples take " << expected << '\n';
            return false;
        }
        std::vector<RleSegment> segments;
        return RleSegments(*frames.items[begin], expected,
                           static_cast<uint64_t>(m_columns) * m_rows, segments);
    }
    uint64_t coded = 0;
    for (size_t i = begin; i < end; ++i)
        coded += frames.items[i]->getLength();
    const uint64_t least = LeastCodedBytes(frames.xfer, m_columns, m_rows);
    return least > 0 && coded >= least;
}

bool DcmSliceReader::ReadFrame(int frame, std::vector<uint8_t>& bytes) const
{
    Frames frames;
    if (HoldsFrames(frames))
        return ReadFrame(frame, frames, bytes);
    std::vector<uint8_t>().swap(bytes);
    return false;
}

bool DcmSliceReader::ReadFrame(int frame, const Frames& frames, std::vector<uint8_t>& bytes) const
{
    bool read = false;
    if (frame >= 0 && frame < m_frames)
    {
        try
        {
            read = frames.encapsulated ? DecodeFrame(frame, frames, bytes)
                                       : ReadNativeFrame(frame, frames, bytes);
        }
        catch (const std::bad_alloc&)
        {
        }
    }
    if (!read)
        std::vector<uint8_t>().swap(bytes);
    return read;
}

bool DcmSliceReader::ReadNativeFrame(int frame, const Frames& frames,
                                     std::vector<uint8_t>& bytes) const
{
    // The data holds every frame (HoldsFrames), so the frame's offset fits its 32-bit length.
    bytes.assign(frames.frameBytes, 0);
    return frames.pixels
        ->getPartialValue(bytes.data(), static_cast<Uint32>(frame) * frames.frameBytes,
                          frames.frameBytes, &frames.cache)
        .good();
}

bool DcmSliceReader::DecodeFrame(int frame, const Frames& frames, std::vector<uint8_t>& bytes) const
{
    // An RLE frame is its first fragment; a JPEG frame takes its fragments up to the next
    // frame's first, and a decoder can read no further.
    const size_t first = frames.first[static_cast<size_t>(frame)];
    const size_t end =
        frames.xfer == EXS_RLELossless ? first + 1 : frames.first[static_cast<size_t>(frame) + 1];
    DcmPixelSequence joined(DcmTag(DCM_PixelData, EVR_OB));
    DcmPixelItem* fragment = nullptr;
    Uint8* coded = nullptr;
    if (!JoinFragments(frames.items, first, end, frames.cache, joined) ||
        joined.getItem(fragment, 1).bad() || fragment->getUint8Array(coded).bad() ||
        coded == nullptr)
        return false;
    if (frames.xfer == EXS_RLELossless)
    {
        const size_t stripe = static_cast<size_t>(m_columns) * m_rows;
        std::vector<RleSegment> segments;
        if (!RleSegments(*fragment, static_cast<uint32_t>(frames.sampleBytes), stripe, segments) ||
            !RleSegmentsWhole(*fragment, segments, stripe))
            return false;
    }
    else
    {
        const std::string refusal =
            StreamRefusal(coded, fragment->getLength(),
                          DeclaredFrame{m_columns, m_rows, frames.samples, 8 * frames.sampleBytes});
        if (!refusal.empty())
        {
            std::cerr << "DcmSliceReader: " << m_path << ": frame " << frame << " refused, "
                      << refusal << '\n';
            return false;
        }
        if (JpegScans(coded, fragment->getLength(), kMostScans) > kMostScans)
            return false;
    }
    DecoderScope decoders;
    // Cleared for every frame: a decoder may write less than the frame.
    bytes.assign(frames.frameBytes, 0);
    Uint32 startFragment = 1;
    OFString colorModel;
    return DcmCodecList::decodeFrame(DcmXfer(frames.xfer), nullptr, &joined,
                                     frames.attributes.get(), static_cast<Uint32>(frame),
                                     startFragment, bytes.data(), frames.frameBytes, colorModel)
        .good();
}

bool DcmSliceReader::ReadPixels(uint8_t* destination, int64_t& size) const
{
    size = GetVoxelCount();
    Frames frames;
    if (!HoldsFrames(frames))
        return false;
    DcmDataset* data = m_file->getDataset();
    Uint16 bitsAllocated = 0, representation = 0;
    data->findAndGetUint16(DCM_BitsAllocated, bitsAllocated);
    data->findAndGetUint16(DCM_PixelRepresentation, representation);

    // The top level's rescale holds for every frame, where the groups give none.
    double fileIntercept = 0.0, fileSlope = 0.0;
    const bool grouped = m_groups && m_groups->rescaled;
    if (!grouped)
        GetRescale(fileIntercept, fileSlope);
    const bool isSigned = representation == 1;
    const size_t frameVoxels = static_cast<size_t>(m_columns) * m_rows;
    // A table costs a mapping for each stored value: a frame of fewer samples, whose rescale
    // may be its own, maps each sample directly (to the same voxel).
    const bool tabled = frameVoxels >= (size_t{1} << bitsAllocated);
    // One frame's samples at a time, released when the file is mapped; the decoders stay
    // registered while the frames are decoded.
    std::vector<uint8_t> frame;
    const std::unique_ptr<DecoderScope> decoders(frames.encapsulated ? new DecoderScope : nullptr);
    for (int i = 0; i < m_frames; ++i)
    {
        if (!ReadFrame(FrameAt(i), frames, frame))
        {
            std::memset(destination, 0, i * frameVoxels);
            return false;
        }
        double intercept = fileIntercept, slope = fileSlope;
        if (grouped)
            m_groups->GetRescale(FrameAt(i), intercept, slope);
        if (slope == 0.0)
            slope = 1.0;
        const double factor = slope * kWindowScale;
        const double offset = (intercept + 1000.0) * kWindowScale;
        uint8_t* out = destination + i * frameVoxels;
        if (tabled)
        {
            const uint8_t* table = WindowTable(bitsAllocated, isSigned, factor, offset).data();
            const auto map = [table](auto raw) { return table[raw]; };
            if (bitsAllocated == 8)
                MapFrame<uint8_t>(frame.data(), m_columns, m_rows, map, out);
            else
                MapFrame<uint16_t>(frame.data(), m_columns, m_rows, map, out);
        }
        else if (bitsAllocated == 8)
            MapFrame<uint8_t>(
                frame.data(), m_columns, m_rows,
                [=](uint8_t raw)
                { return MapToVoxel(isSigned ? static_cast<int8_t>(raw) : raw, factor, offset); },
                out);
        else
            MapFrame<uint16_t>(
                frame.data(), m_columns, m_rows,
                [=](uint16_t raw)
                { return MapToVoxel(isSigned ? static_cast<int16_t>(raw) : raw, factor, offset); },
                out);
    }
    return true;
}

namespace
{
// Whether the item holds the attribute with a value: an empty one counts as missing.
bool HasValue(DcmItem& item, const DcmTagKey& tag)
{
    DcmElement* element = nullptr;
    return item.findAndGetElement(tag, element).good() && element != nullptr &&
           element->getLength() > 0;
}

// The first item of a functional group's sequence: the shared one's, else the frame's.
DcmItem* GroupItem(DcmItem* shared, DcmItem* frame, const DcmTagKey& sequence)
{
    DcmItem* group = nullptr;
    if (shared != nullptr && shared->findAndGetSequenceItem(sequence, group, 0).good() && group)
        return group;
    if (frame != nullptr && frame->findAndGetSequenceItem(sequence, group, 0).good() && group)
        return group;
    return nullptr;
}

bool ReadPosition(DcmItem& item, mVPoint& position)
{
    OFString text;
    std::vector<double> values;
    if (item.findAndGetOFStringArray(DCM_ImagePositionPatient, text).bad() ||
        !SplitNumbers(text.c_str(), values) || values.size() != 3)
        return false;
    position.Set(values[0], values[1], values[2]);
    return true;
}

// The first item of a functional group's sequence for one frame (by its index in the file).
DcmItem* FrameGroupItem(DcmItem& data, int frame, const DcmTagKey& sequence)
{
    DcmItem* shared = nullptr;
    DcmItem* own = nullptr;
    data.findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0);
    data.findAndGetSequenceItem(DCM_PerFrameFunctionalGroupsSequence, own, frame);
    return GroupItem(shared, own, sequence);
}

// The item an attribute is read from: the group's where the groups come first and it has the
// value, or where the top level has none; the top level otherwise.
DcmItem& ValueSource(DcmItem& top, DcmItem* group, const DcmTagKey& tag, bool groupsFirst)
{
    if (group == nullptr)
        return top;
    if (groupsFirst)
        return HasValue(*group, tag) ? *group : top;
    return HasValue(top, tag) ? top : *group;
}

// The SOP classes whose frames take their values from the functional groups (the enhanced
// and legacy-converted multi-frame images): what their top level keeps of an earlier form does
// not describe the frames.
bool KeepsValuesInGroups(DcmItem& data)
{
    static const char* const kClasses[] = {UID_EnhancedCTImageStorage,
                                           UID_LegacyConvertedEnhancedCTImageStorage,
                                           UID_EnhancedMRImageStorage,
                                           UID_EnhancedMRColorImageStorage,
                                           UID_LegacyConvertedEnhancedMRImageStorage,
                                           UID_EnhancedPETImageStorage,
                                           UID_LegacyConvertedEnhancedPETImageStorage,
                                           UID_EnhancedUSVolumeStorage,
                                           UID_EnhancedXAImageStorage,
                                           UID_EnhancedXRFImageStorage,
                                           UID_XRay3DAngiographicImageStorage,
                                           UID_XRay3DCraniofacialImageStorage,
                                           UID_BreastTomosynthesisImageStorage,
                                           UID_BreastProjectionXRayImageStorageForPresentation,
                                           UID_BreastProjectionXRayImageStorageForProcessing,
                                           UID_OphthalmicTomographyImageStorage,
                                           UID_ParametricMapStorage,
                                           UID_SegmentationStorage};
    OFString uid;
    if (data.findAndGetOFString(DCM_SOPClassUID, uid).bad())
        return false;
    return std::any_of(std::begin(kClasses), std::end(kClasses),
                       [&uid](const char* known) { return uid == known; });
}

// The row direction (the first three numbers) x the column direction (the last three), of
// unit length.
bool ReadNormal(DcmItem& item, mVVector& normal)
{
    OFString text;
    std::vector<double> values;
    if (item.findAndGetOFStringArray(DCM_ImageOrientationPatient, text).bad() ||
        !SplitNumbers(text.c_str(), values) || values.size() != 6)
        return false;
    const mVVector cross =
        mVVector(values[0], values[1], values[2]) * mVVector(values[3], values[4], values[5]);
    const double length = cross.Magnitude();
    if (!(length > 1e-6) || !std::isfinite(length))
        return false;
    normal = cross / length;
    return true;
}

bool ReadThickness(DcmItem& item, double& z)
{
    Float64 thickness = 0.0;
    if (item.findAndGetFloat64(DCM_SliceThickness, thickness).bad())
        return false;
    z = thickness;
    return true;
}

bool ReadPixelSpacing(DcmItem& item, double& x, double& y)
{
    OFString text;
    std::vector<double> values;
    if (item.findAndGetOFStringArray(DCM_PixelSpacing, text).bad() ||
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
    return true;
}

bool ReadRescale(DcmItem& item, double& intercept, double& slope)
{
    OFString interceptText, slopeText;
    if (item.findAndGetOFStringArray(DCM_RescaleIntercept, interceptText).bad() ||
        item.findAndGetOFStringArray(DCM_RescaleSlope, slopeText).bad())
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
} // namespace

void DcmSliceReader::ReadFrameGroups()
{
    m_groups.reset();
    DcmDataset& data = *m_file->getDataset();
    m_groupsFirst = KeepsValuesInGroups(data);
    // Where the groups come first, the top level's values serve only the frames they miss.
    const bool fileRescale =
        !m_groupsFirst && HasValue(data, DCM_RescaleIntercept) && HasValue(data, DCM_RescaleSlope);
    const bool filePosition = !m_groupsFirst && HasValue(data, DCM_ImagePositionPatient);
    DcmItem* shared = nullptr;
    data.findAndGetSequenceItem(DCM_SharedFunctionalGroupsSequence, shared, 0);
    DcmSequenceOfItems* perFrame = nullptr;
    data.findAndGetSequence(DCM_PerFrameFunctionalGroupsSequence, perFrame);
    // Spacing is read when asked for, from the first frame's groups.
    if ((fileRescale && filePosition) || (shared == nullptr && perFrame == nullptr))
        return;
    auto groups = std::make_unique<FrameGroups>();
    DcmItem* sharedTransform = GroupItem(shared, nullptr, DCM_PixelValueTransformationSequence);
    DcmItem* sharedPlane = GroupItem(shared, nullptr, DCM_PlanePositionSequence);
    groups->rescaled = !fileRescale;
    groups->sharedRescale = sharedTransform != nullptr;
    groups->fileRescale.known =
        ReadRescale(data, groups->fileRescale.intercept, groups->fileRescale.slope);
    if (!fileRescale && sharedTransform != nullptr)
    {
        FrameGroups::Rescale rescale;
        rescale.known = ReadRescale(*sharedTransform, rescale.intercept, rescale.slope);
        groups->rescales.push_back(rescale);
    }
    if (!filePosition && sharedPlane != nullptr)
        groups->positioned = ReadPosition(*sharedPlane, groups->position);

    // One pass over the frames' items, as many as there are frames.
    const bool ownRescales = !fileRescale && sharedTransform == nullptr;
    bool ownPositions = !filePosition && sharedPlane == nullptr && perFrame != nullptr;
    std::vector<mVPoint> positions;
    DcmObject* item = perFrame != nullptr ? perFrame->nextInContainer(nullptr) : nullptr;
    for (int f = 0; f < m_frames && item != nullptr && (ownRescales || ownPositions);
         ++f, item = perFrame->nextInContainer(item))
    {
        auto* frame = static_cast<DcmItem*>(item);
        if (ownRescales)
        {
            FrameGroups::Rescale rescale;
            DcmItem* transform = GroupItem(nullptr, frame, DCM_PixelValueTransformationSequence);
            rescale.known =
                transform != nullptr && ReadRescale(*transform, rescale.intercept, rescale.slope);
            groups->rescales.push_back(rescale);
        }
        DcmItem* plane =
            ownPositions ? GroupItem(nullptr, frame, DCM_PlanePositionSequence) : nullptr;
        ownPositions = plane != nullptr && ReadPosition(*plane, positions.emplace_back());
    }
    // Frames at the same position keep their file order.
    if (ownPositions && positions.size() == static_cast<size_t>(m_frames))
    {
        mVVector normal(0.0, 0.0, 1.0);
        GetNormal(normal);
        std::vector<double> along;
        for (const mVPoint& position : positions)
            along.push_back((position - mVPoint()) % normal);
        groups->order.resize(positions.size());
        std::iota(groups->order.begin(), groups->order.end(), 0);
        std::stable_sort(groups->order.begin(), groups->order.end(),
                         [&along](int a, int b) { return along[a] > along[b]; });
        for (const int frame : groups->order)
            groups->positions.push_back(positions[frame]);
        groups->positioned = true;
        groups->position = groups->positions.front();
    }
    m_groups = std::move(groups);
}

int DcmSliceReader::FrameAt(int place) const
{
    return m_groups && !m_groups->order.empty() ? m_groups->order[static_cast<size_t>(place)]
                                                : place;
}

bool DcmSliceReader::GetPosition(mVPoint& position) const
{
    if (!m_file)
        return false;
    if (m_groups && m_groups->positioned)
    {
        position = m_groups->position;
        return true;
    }
    return ReadPosition(*m_file->getDataset(), position);
}

bool DcmSliceReader::GetPositions(std::vector<mVPoint>& positions) const
{
    positions.clear();
    if (m_groups && !m_groups->positions.empty())
    {
        positions = m_groups->positions;
        return true;
    }
    mVPoint position;
    if (m_frames != 1 || !GetPosition(position))
        return false;
    positions.push_back(position);
    return true;
}

bool DcmSliceReader::GetNormal(mVVector& normal) const
{
    if (!m_file)
        return false;
    DcmDataset& data = *m_file->getDataset();
    DcmItem* plane = nullptr;
    if (m_groupsFirst || !HasValue(data, DCM_ImageOrientationPatient))
        plane = FrameGroupItem(data, 0, DCM_PlaneOrientationSequence);
    return ReadNormal(ValueSource(data, plane, DCM_ImageOrientationPatient, m_groupsFirst), normal);
}

std::string DcmSliceReader::GetSeriesUid() const
{
    OFString uid;
    if (!m_file || m_file->getDataset()->findAndGetOFString(DCM_SeriesInstanceUID, uid).bad())
        return std::string();
    return uid.c_str();
}

bool DcmSliceReader::GetPixelSpacing(double& x, double& y, double& z) const
{
    if (!m_file)
        return false;
    DcmDataset& data = *m_file->getDataset();
    // The first frame's Pixel Measures, in the volume.
    DcmItem* measures = nullptr;
    if (m_groupsFirst || !HasValue(data, DCM_SliceThickness) || !HasValue(data, DCM_PixelSpacing))
        measures = FrameGroupItem(data, FrameAt(0), DCM_PixelMeasuresSequence);
    const bool haveZ =
        ReadThickness(ValueSource(data, measures, DCM_SliceThickness, m_groupsFirst), z);
    return ReadPixelSpacing(ValueSource(data, measures, DCM_PixelSpacing, m_groupsFirst), x, y) &&
           haveZ;
}

bool DcmSliceReader::GetRescale(double& intercept, double& slope) const
{
    if (!m_file)
        return false;
    if (m_groups && m_groups->rescaled)
        return m_groups->GetRescale(0, intercept, slope);
    return ReadRescale(*m_file->getDataset(), intercept, slope);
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
    m_groups.reset();
    m_groupsFirst = false;
    m_file.reset();
    m_path.clear();
    m_headers = 0;
    m_utf8 = false;
    m_columns = -1;
    m_rows = -1;
    m_frames = 1;
}
