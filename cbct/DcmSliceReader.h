#pragma once
// One DICOM file of a CT series: its size attributes, position, spacing, rescale, patient
// texts and pixel frames mapped through the fixed Hounsfield window to 8 bits.

#include "cbct/mVCbctExport.h"
#include "core/model/mVCbct.h"
#include "math/mVPoint.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class DcmFileFormat;
class DcmPixelSequence;

class MV_CBCT_EXPORT DcmSliceReader
{
public:
    // What a file's structure may cost DCMTK, which reads it by recursion and inserts each
    // element into its item's sorted list, walking the list from its end past every larger
    // tag. Real data sets nest sequences a few levels (an Enhanced CT's functional groups
    // three); each level takes DCMTK about 1.4 KB of stack (more under the sanitizers), so 64
    // levels use a few hundred KB of a reading thread's 8 MiB, where 6,000 overflowed it.
    static constexpr unsigned long MaxSequenceDepth = 64;
    // Elements (delimiters among them, items not) in one item or the data set: a CT slice
    // holds a few hundred. 4,096 in descending order take DCMTK about 0.05 s.
    static constexpr unsigned long MaxItemElements = 1ul << 12;
    // Headers in the whole file, items and delimiters among them: an Enhanced CT file of
    // 4,000 frames with 15 functional groups a frame holds about 500,000. A file of many small
    // items costs time in proportion to its size.
    static constexpr unsigned long MaxElementHeaders = 1ul << 20;
    // Steps of DCMTK's sorted inserts, so that the item bound does not multiply with the file's
    // or the folder's: an element whose tag is above its item's largest (in the byte order DCMTK
    // reads it in: the data set's, little endian inside an element of VR UN and undefined
    // length, which DCMTK reads as a sequence in implicit VR little endian; in both before DCMTK
    // has taken the data set's) takes none, any other as many as its item holds, so a descending
    // run costs each element its position. Elements in tag order, as real files write them, take
    // almost none; this is four items of 4,095 descending elements, about 0.2 s.
    static constexpr unsigned long long MaxInsertSteps = 1ull << 25;
    // Steps of DCMTK's lookups of private creators: each private element (odd group, element
    // 1000 and above) is looked up in its item's list of creators (odd group, element 0010 to
    // 00FF), every one of them counted. A real item holds a few creators; this is eight items of
    // 2,048 creators and 2,046 private elements, about 0.15 s.
    static constexpr unsigned long long MaxCreatorLookups = 1ull << 25;
    // A deflated file inflates up to a thousand times, so it may hold at most MaxItemElements
    // headers and one more for each of its bytes on disk (a file not deflated cannot hold more
    // than one for each eight): a million empty items in 12 KB took DCMTK seconds. A real
    // deflated CT, whose pixel data makes most of its bytes, holds far fewer. Nor may one of its
    // values declare more than the file inflates to (1,032 times its bytes), which DCMTK would
    // reserve whole before finding the stream short. DCMTK holds a deflated file's values
    // inflated: a value above DCM_MaxReadLength (4,096 bytes) that is not the pixel data is left
    // out (passed over, its value unreadable); the values besides the pixel data, held or
    // passed over, may inflate to MaxInflatedBytes (inflating 1 GiB took 2.8 s); the pixel data
    // may hold no more than the frames it declares, whose voxels count against the folder's
    // voxel budget.
    static constexpr unsigned long long MaxInflatedBytes = 1ull << 26;

    // What the files of one folder may cost DCMTK together, shared by their Loads, as every
    // loaded file is held until the series is read: headers, sorted-insert steps, creator
    // lookups and the bytes of deflated files' values besides the pixel data (the voxels behind
    // deflated pixel data count against the voxel budget). Each bound is one file's
    // (MaxElementHeaders, MaxInsertSteps, MaxCreatorLookups, MaxInflatedBytes) and grows with the
    // series the loaded files declare: by one file's for every GrowthFrames frames, as long as
    // their voxels stay within the voxel budget, up to MaxGrowth files' more (three Enhanced CT
    // files of 4,000 frames with 15 functional groups a frame hold 1.5 million headers). A folder
    // thus costs at most what its files' bytes allow each of them, and at most 1 + MaxGrowth files'
    // worth.
    class Budget
    {
    public:
        static constexpr int64_t GrowthFrames = 4096;
        static constexpr int64_t MaxGrowth = 3;

        // maxVoxels: the most voxels the folder's series may have.
        explicit Budget(int64_t maxVoxels = mVCbct::MaxVoxelCount) : m_maxVoxels(maxVoxels) {}

        // A file that loaded declares frames of voxels in all: its frames widen the bounds while
        // the voxels the loaded files declare stay within the voxel budget.
        void Grow(int frames, int64_t voxels)
        {
            if (frames <= 0 || voxels <= 0 || voxels > m_maxVoxels - m_declaredVoxels)
                return;
            m_declaredVoxels += voxels;
            m_frames = std::min(m_frames + frames, MaxGrowth * GrowthFrames);
        }
        unsigned long long HeaderBound() const { return Grown(MaxElementHeaders); }
        unsigned long long InsertStepBound() const { return Grown(MaxInsertSteps); }
        unsigned long long CreatorLookupBound() const { return Grown(MaxCreatorLookups); }
        unsigned long long InflatedByteBound() const { return Grown(MaxInflatedBytes); }
        // The voxels the loaded files leave of the voxel budget: what a deflated file's pixel
        // data may still hold inflated.
        int64_t VoxelsLeft() const { return m_maxVoxels - m_declaredVoxels; }

        // What the Loads spent.
        unsigned long long headers = 0;
        unsigned long long insertSteps = 0;
        unsigned long long creatorLookups = 0;
        unsigned long long inflatedBytes = 0;
        // A deflated file's pixel data would have held more voxels than the loaded files leave.
        bool pastVoxels = false;

        // Whether one of the bounds was passed; what the folder's files passed, as a line's end.
        bool Spent() const { return !SpentText().empty(); }
        std::string SpentText() const
        {
            if (headers > HeaderBound())
                return "hold more than " + std::to_string(HeaderBound()) + " elements together";
            if (insertSteps > InsertStepBound())
                return "take more than " + std::to_string(InsertStepBound()) +
                       " steps of sorting together";
            if (creatorLookups > CreatorLookupBound())
                return "take more than " + std::to_string(CreatorLookupBound()) +
                       " lookups of private creators together";
            if (inflatedBytes > InflatedByteBound())
                return "inflate more than " + std::to_string(InflatedByteBound()) +
                       " bytes of values besides the pixel data together";
            if (pastVoxels)
                return "declare more than " + std::to_string(m_maxVoxels) +
                       " voxels together, deflated pixel data among them";
            return std::string();
        }

    private:
        unsigned long long Grown(unsigned long long bound) const
        {
            return bound + bound * static_cast<unsigned long long>(m_frames) / GrowthFrames;
        }

        int64_t m_maxVoxels;
        int64_t m_declaredVoxels = 0;
        int64_t m_frames = 0;
    };

    DcmSliceReader();
    ~DcmSliceReader();
    DcmSliceReader(const DcmSliceReader&) = delete;
    DcmSliceReader& operator=(const DcmSliceReader&) = delete;

    // Reads the file (path in the local 8-bit encoding) and its size attributes; true when it
    // loaded with Columns and Rows of at least 1. A file whose sequences nest deeper than
    // MaxSequenceDepth, one of whose items holds more than MaxItemElements, which holds more
    // than MaxElementHeaders, which is deflated and holds more headers, a longer value or
    // longer pixel data than its bytes and frames allow, or which passes what is left of one of
    // the budget's bounds, is refused as the bound is passed, before DCMTK reads further, with a
    // line on standard error; every file is, when DCMTK's readers do not stand on the stack as
    // the bounds take them (checked once). What the reading cost is added to the budget,
    // whether the file loaded or not. Only DCMTK's errors reach standard error, none of its
    // warnings.
    bool Load(const std::string& path, Budget& budget);
    // Load under a budget of its own.
    bool Load(const std::string& path);
    // The headers the last Load read, whether the file loaded or not (one past its bound when
    // refused for their number): what DCMTK holds of a loaded file, and what reading it cost,
    // grow with them.
    unsigned long GetElementHeaders() const { return m_headers; }
    int GetColumns() const { return m_columns; }
    int GetRows() const { return m_rows; }
    // Number of Frames; 1 when missing, 0 or not a number.
    int GetFrames() const { return m_frames; }
    // Voxels of all frames: columns x rows x frames bytes.
    int64_t GetVoxelCount() const;

    // True when the frames can be read: Bits Allocated 8 or 16, one sample a pixel, and pixel
    // data that can hold every frame the file declares. Uncompressed data (a deflated file's
    // too, which DCMTK holds inflated once the file loaded) must be as long as its frames.
    // Encapsulated data must be in a syntax the reader decodes, its frames placed among the
    // fragments (one each, by the offset table, or without one at the fragments a JPEG or
    // JPEG-LS frame opens with SOI), each RLE header declaring a segment for each byte of a
    // sample (else one line on standard error), and each frame's fragments able to decode
    // to the frame at the codec's highest ratio: an RLE segment 128 bytes a byte pair, lossless
    // JPEG a bit a sample, sequential DCT two bits and progressive one a block of 8 x 8,
    // JPEG-LS a bit a line for every 32,768 samples. Nothing is allocated for the frames.
    bool HoldsFrames() const;
    // Maps every frame into destination, which must hold GetVoxelCount() bytes (written to
    // size): each frame flipped top to bottom, each sample (8 or 16 bits, signed or not by
    // Pixel Representation) trunc(s x slope x k + (intercept + 1000) x k + 0.5) clamped to
    // 0..255, k = 255 / 4831, with the frame's own rescale where it has one. The frames take
    // their places by decreasing position along the normal where every frame has a position
    // (see GetPosition), in file order otherwise. False when HoldsFrames is false (nothing written)
    // or a frame cannot be decoded: the frames mapped before it are zeroed again, the rest of the
    // destination is left as it was. Holds one frame's samples while it runs, none after.
    bool ReadPixels(uint8_t* destination, int64_t& size) const;
    // One uncompressed frame in the machine's byte order; false, with bytes emptied and
    // released, when HoldsFrames is false or the frame cannot be decoded, among them an RLE
    // frame one of whose segments decodes short of the frame (DCMTK's codec would fill it), a
    // JPEG or JPEG-LS frame whose frame header claims more columns, rows, components or bits
    // than the data set declares or its process codes, or has none before its first scan (one
    // line on standard error: libjpeg decodes the size its stream claims), and a JPEG frame of
    // more than 100 scans (each costs a pass over the frame, and DCMTK's codecs bound none).
    // The codecs read the frame's attributes from a copy of them alone, so what a frame costs
    // does not grow with the data set's elements.
    bool ReadFrame(int frame, std::vector<uint8_t>& bytes) const;

    // A multi-frame file may keep the attributes below in its functional groups: a frame's
    // come from the shared group, else from its own per-frame group (Plane Position, Plane
    // Orientation, Pixel Measures, Pixel Value Transformation). In an enhanced file (the SOP
    // classes built on the groups, such as Enhanced CT) the groups hold the values, and the top
    // level's serve only where the groups have none: a converter's leftovers there do not hold
    // for the frames. In a file of another SOP class the top level's hold for every frame where
    // it has them.

    // Image Position (Patient): exactly three numbers. From the groups only when every frame
    // has one: the position of the first frame in the volume, whose frames are ordered by
    // decreasing position along the slice normal (see GetNormal; z where there is none).
    bool GetPosition(mVPoint& position) const;
    // Every frame's position in the volume's order; false unless each frame has one.
    bool GetPositions(std::vector<mVPoint>& positions) const;
    // The slice normal, of unit length: the row direction (the first three numbers of Image
    // Orientation (Patient)) x the column direction (the last three). False when it is not six
    // numbers or the two directions are parallel. From the groups, the first frame's in the file.
    bool GetNormal(mVVector& normal) const;
    // Series Instance UID; empty when missing.
    std::string GetSeriesUid() const;
    // The path the last Load was given.
    const std::string& GetPath() const { return m_path; }
    // x (column spacing) and y (row spacing) from Pixel Spacing, which gives the row spacing
    // first; one number sets both. z from Slice Thickness. False when either is missing or
    // not a number; a value that could be read is still written. From the groups, the first
    // frame's in the volume.
    bool GetPixelSpacing(double& x, double& y, double& z) const;
    // Both Rescale Intercept and Rescale Slope, one number each; false leaves the unread
    // ones at the caller's values. From the groups, the first frame's in the file.
    bool GetRescale(double& intercept, double& slope) const;
    // Patient's Name (without a leading "==^"), Birth Date and Sex in UTF-8; empty when
    // missing.
    std::string GetPatientName() const;
    std::string GetPatientBirthday() const;
    std::string GetPatientSex() const;

    // Frees the loaded file.
    void Close();

private:
    struct Frames;
    struct FrameGroups;
    // What the functional groups give where they come first or the top level has no value;
    // read once the file loaded, in one pass over the frames' items.
    void ReadFrameGroups();
    // The frame (in file order) that takes the volume's place.
    int FrameAt(int place) const;
    bool HoldsFrames(Frames& frames) const;
    // Each frame's first fragment: one frame takes them all, as many fragments as frames are
    // one a frame, otherwise the offset table gives each frame's byte offset, which must fall
    // on a fragment after the previous frame's, or, when the table is empty, each JPEG or
    // JPEG-LS frame starts at a fragment that opens with SOI (DICOM part 5, A.4). False when
    // it cannot.
    bool PlaceFrames(DcmPixelSequence& fragments, Frames& frames) const;
    // Whether the frame's fragments can decode to it at the codec's highest ratio.
    bool CanDecode(const Frames& frames, int frame) const;
    bool ReadFrame(int frame, const Frames& frames, std::vector<uint8_t>& bytes) const;
    // Uncompressed data, read through the frames' file cache: data above 4,096 bytes is left on
    // disk, and DCMTK would open the file again for each frame.
    bool ReadNativeFrame(int frame, const Frames& frames, std::vector<uint8_t>& bytes) const;
    // Encapsulated data: the frame's fragments joined into one and decoded by DCMTK's codec.
    bool DecodeFrame(int frame, const Frames& frames, std::vector<uint8_t>& bytes) const;
    std::string GetText(uint16_t group, uint16_t element) const;
    // The uncompressed size of one frame in bytes; 0 when it cannot be told.
    uint32_t FrameBytes() const;

    std::unique_ptr<DcmFileFormat> m_file;
    std::string m_path;                    // of the loaded file, for the lines that refuse a frame
    std::unique_ptr<FrameGroups> m_groups; // null when the top level has every value
    bool m_groupsFirst = false;            // an enhanced SOP class: the groups' values hold
    mutable bool m_utf8 = false;           // the dataset's texts were converted to UTF-8
    int m_columns = -1;
    int m_rows = -1;
    int m_frames = 1;
    unsigned long m_headers = 0;
};
