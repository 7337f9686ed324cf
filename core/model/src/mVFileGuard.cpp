/*
 * Guards one framed file for either reading or writing. A frame is a 32-bit length word, a counted
 * header text, then whatever the caller streams. Writing goes to a temporary file beside the
 * target: the constructor puts down a zero length word and the header, the caller writes the body,
 * and Finish fills in the length and renames the file into place. Without a successful Finish the
 * destructor discards the temporary file and the target stays as it was. Reading checks the length
 * word and the header in the constructor, and marks the guard as refused when either fails.
 */
#include "core/model/mVFileGuard.h"

#include "core/model/src/ErrnoFileBuf.h"
#include "core/model/src/VersionTagTable.h"
#include "kit/mVCommonCache.h"
#include "kit/mVDesWorker.h"
#include "kit/mVUtility.h"
#include "math/mVStreamIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <limits>
#include <memory>
#include <random>
#include <stdexcept>
#include <vector>

namespace
{
std::string KeyText()
{
    // The same text keys Encrypt in MakeVerifyCode and Decrypt in ParseHeader, so it must be equal
    // when a file is written and when it is read back.
    return mVCommonCache::GetInstance()->GetCompanyName();
}

// Creates a new, empty file beside path (exclusive creation, so an existing file is never
// reused) and returns its name; empty when none could be created.
std::string CreateTemporaryBeside(const std::string& path)
{
    std::random_device entropy;
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const std::string name = path + ".~" + std::to_string(entropy()) + ".tmp";
        // The x in the mode makes fopen fail if the name exists, and the loop then draws another
        // number. An unwritable folder fails all 100 attempts and ends in the empty name.
        if (std::FILE* f = std::fopen(name.c_str(), "wbx"))
        {
            std::fclose(f);
            return name;
        }
    }
    return {};
}

// One debug line on a save that failed after its temporary file was made; returns false.
bool ReportWriteFailure(const std::string& path, const std::string& reason)
{
    std::cerr << "mVFileGuard: cannot write " << path << ": " << reason << '\n';
    return false;
}
} // namespace

mVFileGuard::mVFileGuard(const std::string& path, bool write, mV::FileType type,
                         const std::string& version)
    : m_bWrite(write), m_type(type), m_path(path)
{
    // Neither branch reports failure by throwing on its own account; the outcome is left in
    // m_bRefused.
    if (write)
        OpenForWriting(version);
    else
        OpenForReading();
}

mVFileGuard::~mVFileGuard()
{
    // A non-empty name means a temporary file exists that Finish has not moved into place. It is
    // closed before removal because Windows does not delete a file that is still open that way.
    if (!m_tempPath.empty())
    {
        m_outFile->close();
        std::error_code ignored;
        std::filesystem::remove(m_tempPath, ignored);
    }
}

void mVFileGuard::OpenForWriting(const std::string& version)
{
    // The temporary file sits in the target's folder so that the later rename stays on one file
    // system.
    m_tempPath = CreateTemporaryBeside(m_path);
    m_outFile = std::make_unique<ErrnoFileBuf>();
    // Attaching the buffer also clears the stream's error state, so writes can go through from
    // here on.
    if (!m_tempPath.empty() &&
        m_outFile->open(m_tempPath, std::ios::binary | std::ios::out | std::ios::trunc))
        m_out.rdbuf(m_outFile.get());
    if (m_tempPath.empty() || !m_outFile->is_open())
    {
        std::cerr << "mVFileGuard: cannot create a file beside " << m_path << '\n';
        m_bRefused = true;
        m_writeFailure = WriteFailure::CannotCreate;
        return;
    }
    // Placeholder for the length word. It reserves the first four bytes, which Finish overwrites
    // once the total size is known.
    mVStreamIO::Write(m_out, int32_t{0});
    m_nVersion = VersionTagTable::GetInstance().Lookup(FileTypeToBaseType(m_type), version);
    const std::string time = mVUtility::GetNowTime();
    // The verify code already contains one '#', so the packed text has the five parts that
    // ParseHeader expects.
    const std::string header =
        PackHeader(MakeVerifyCode(), mV::ConvertFileTypeExtension(m_type), version, time);
    WriteString(m_out, header);
}

void mVFileGuard::OpenForReading()
{
    // Only a regular file has a size to check the length word against; a folder reports a
    // meaningless one and opening a pipe would wait for a writer.
    std::error_code error;
    if (!std::filesystem::is_regular_file(m_path, error))
    {
        m_bRefused = true;
        return;
    }
    m_in.open(m_path, std::ios::binary | std::ios::in);
    mVStreamIO::SetSource(m_in, &m_path);
    // Stays -1 when the file cannot be opened, which selects the first of the two messages below.
    int64_t size = -1;
    if (m_in)
    {
        m_in.seekg(0, std::ios::end);
        size = static_cast<int64_t>(m_in.tellg());
        m_in.seekg(0);
    }
    int32_t length = 0;
    // An empty file would otherwise match its length word of 0.
    if (size <= 0 || size > kMaxFileSize)
    {
        Refuse("frame", size < 0
                            ? "a file that can be read"
                            : "a file of 1 byte to 2 GiB, got " + std::to_string(size) + " bytes");
        return;
    }
    // The word counts the whole file, its own four bytes included: a file of 120 bytes must start
    // with 120. A file cut short or added to fails here.
    if (!mVStreamIO::Read(m_in, length) || length != size)
    {
        Refuse("length word",
               "the file size " + std::to_string(size) + ", got " + std::to_string(length));
        return;
    }
    // The size is known now: count checks need not seek to the end (and refill the buffer).
    mVStreamIO::SetSource(m_in, &m_path, size);

    std::string extension, version, time;
    const std::string header = ReadString(m_in);
    // ReadString sets the fail bit on a bad count or missing bytes, so the stream state tells
    // whether there is a header to parse.
    if (m_in)
        ParseHeader(header, extension, version, time);
    else
        Refuse("header", "a header text within the file");
    // Needs the version as ParseHeader has normalised it. The lookup also runs after a refused
    // header, when the version may still be empty, so check the refusal before relying on the tag.
    m_nVersion = VersionTagTable::GetInstance().Lookup(FileTypeToBaseType(m_type), version);
    std::cout << "verTag=" << m_nVersion << std::endl;
}

void mVFileGuard::Refuse(const std::string& part, const std::string& expected)
{
    m_bRefused = true;
    mVStreamIO::Refuse(m_in, part, expected);
}

// Returns true only when the complete file has replaced the target. A guard opened for reading, a
// refused one and a second call all give false without touching the disk.
bool mVFileGuard::Finish()
{
    if (!m_bWrite || m_bRefused || m_bFinished)
        return false;
    // Set before any work, so a failed attempt cannot be repeated on a half-finished stream.
    m_bFinished = true;
    // On any failure the destructor removes the temporary file.
    m_out.flush();
    // The flush above comes first so that buffered bytes meet their write errors now. tellp gives
    // -1 on a failed stream, which the size test below also catches.
    const int64_t size = static_cast<int64_t>(m_out.tellp());
    // The first failed write tells why.
    const auto failedWrite = [this]
    {
        // A full disk and an exhausted user quota are both reported as DiskFull; any other error
        // number becomes WriteError.
        const int error = m_outFile->Error();
        m_writeFailure =
            error == ENOSPC || error == EDQUOT ? WriteFailure::DiskFull : WriteFailure::WriteError;
        return ReportWriteFailure(m_path, m_outFile->Reason());
    };
    if (!m_out.good() || size <= 0)
        return failedWrite();
    // Checked before the narrowing to int32_t below, which could not hold a larger size.
    if (size > kMaxFileSize)
    {
        m_writeFailure = WriteFailure::TooLarge;
        return ReportWriteFailure(m_path, "the file passes 2 GiB, the most its length word holds");
    }
    // Goes back to the placeholder. The size was taken beforehand, because the write position no
    // longer marks the end after this.
    m_out.seekp(0);
    mVStreamIO::Write(m_out, static_cast<int32_t>(size));
    m_out.flush();
    // Closing can bring out a last write error, so its result counts as much as the stream state.
    // It also has to come before the rename, which Windows may deny for an open file.
    const bool closed = m_outFile->close() != nullptr;
    if (!m_out.good() || !closed)
        return failedWrite();
    std::error_code error;
    // Replaces an existing target in one step, so until this succeeds the old file keeps its
    // content.
    std::filesystem::rename(m_tempPath, m_path, error);
    if (error)
    {
        m_writeFailure = WriteFailure::WriteError;
        return ReportWriteFailure(m_path, "the written file cannot replace it: " + error.message());
    }
    // Takes the file out of the destructor's care; the temporary name no longer exists.
    m_tempPath.clear();
    return true;
}

bool mVFileGuard::ReadFlag(std::istream& in)
{
    uint8_t flag = 0;
    // A failed read and a stored 0 both give false, so a caller that must tell them apart has to
    // look at the stream.
    return mVStreamIO::Read(in, flag) && flag != 0;
}

bool mVFileGuard::WriteFlag(std::ostream& out, const void* p)
{
    // The comparison yields a bool and so picks the overload below. The result lets a caller write
    // the flag and decide in one condition whether the object follows.
    return WriteFlag(out, p != nullptr);
}

bool mVFileGuard::WriteFlag(std::ostream& out, bool on)
{
    mVStreamIO::Write(out, static_cast<uint8_t>(on ? 1 : 0));
    return on;
}

std::string mVFileGuard::ReadString(std::istream& in)
{
    // The stored count decides how far the stream moves, while the text ends at the first zero
    // byte: five bytes holding "ab", a zero and "cd" are all consumed and give "ab".
    int32_t count = -1;
    std::vector<char> bytes;
    if (!mVStreamIO::Read(in, count) || !mVStreamIO::ReadValues(in, count, bytes, "string"))
    {
        in.setstate(std::ios::failbit);
        return {};
    }
    return std::string(bytes.begin(), std::find(bytes.begin(), bytes.end(), '\0'));
}

void mVFileGuard::WriteString(std::ostream& out, const std::string& s)
{
    // Cuts at the first zero byte, as ReadString does, and counts only what is written, so count
    // and bytes agree.
    const std::size_t length = s.find('\0') == std::string::npos ? s.size() : s.find('\0');
    mVStreamIO::Write(out, static_cast<int32_t>(length));
    out.write(s.data(), static_cast<std::streamsize>(length));
}

bool mVFileGuard::CheckExtension(const std::string& path, mV::FileType type)
{
    const std::string expected = mV::ConvertFileTypeExtension(type);
    if (mVUtility::GetExtension(path) == expected)
        return true;
    mVStreamIO::ReportRefusal(path, "file name", -1, "the extension " + expected);
    return false;
}

int32_t mVFileGuard::ReadMVPVersion(const std::string& version)
{
    return VersionTagTable::GetInstance().Lookup(FILE_BASE_PLAN, version);
}

std::string mVFileGuard::MakeVerifyCode()
{
    // Draws a number from 0 to 998 and appends its encrypted form after a '#'. ParseHeader later
    // decrypts the second part and compares it with the first. If Encrypt returns null, the second
    // part is empty.
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    const std::string number = std::to_string(std::rand() % 999);
    const std::string key = KeyText();
    const auto des = std::make_unique<mVDesWorker>();
    const std::unique_ptr<char[]> cipher = des->Encrypt(number.c_str(), key.c_str());
    return number + "#" + (cipher ? cipher.get() : "");
}

FileBaseType mVFileGuard::FileTypeToBaseType(mV::FileType type)
{
    // Version tags are looked up per base type; a value outside the listed ones falls through to
    // FILE_BASE_NONE.
    switch (type)
    {
    case mV::ModelFile:
        return FILE_BASE_MODEL;
    case mV::MeasureFile:
        return FILE_BASE_MEASURE;
    case mV::PlanFile:
        return FILE_BASE_PLAN;
    case mV::BracketFile:
        return FILE_BASE_BRACKET;
    case mV::AttachmentFile:
        return FILE_BASE_ATTACHMENT;
    case mV::CbctFile:
        return FILE_BASE_CBCT;
    }
    return FILE_BASE_NONE;
}

std::string mVFileGuard::PackHeader(const std::string& verifyCode, const std::string& extension,
                                    const std::string& version, const std::string& time) const
{
    return verifyCode + "#" + extension + "#" + version + "#" + time;
}

void mVFileGuard::ParseHeader(const std::string& header, std::string& extension,
                              std::string& version, std::string& time)
{
    std::vector<std::string> parts;
    mVUtility::SplitString(header, '#', parts);
    // The parts are number, cipher, extension, version and time. A '#' inside any of them would
    // shift the rest, so none may contain one.
    if (parts.size() != 5)
    {
        Refuse("header", "five parts separated by '#', got " + std::to_string(parts.size()));
        return;
    }
    extension = parts[2];
    version = parts[3];
    time = parts[4];
    // Brings the six-decimal spelling down to the short one before the version lookup uses it.
    if (version == "1.000000")
        version = "1.0";
    else if (version == "2.000000")
        version = "2.0";

    const std::string key = KeyText();
    const auto des = std::make_unique<mVDesWorker>();
    const std::unique_ptr<char[]> plain = des->Decrypt(parts[1].c_str(), key.c_str());
    // Decrypting the cipher must give back the plain number, so 417 in front needs a cipher that
    // decrypts to "417". The output texts stay filled in even when this refuses.
    if (!plain || parts[0] != plain.get())
        Refuse("header", "a verify code made with this program's key");
}

unsigned int mVFileGuard::VersionStringToInt(const std::string& version)
{
    // Packs "major.minor" into one comparable number: "2.1" gives 2 * 256 + 1 = 513. An empty text
    // counts as 1.0, which is 0x100.
    if (version.empty())
        return 0x100;
    std::vector<int> segments;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t dot = version.find('.', start);
        const std::string segment =
            version.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        // Catches "1..2", ".5" and a trailing dot such as "1.", which would otherwise reach stoi
        // with nothing to convert.
        if (segment.empty())
            throw std::invalid_argument(
                "\xb0\xe6\xb1\xbe\xba\xc5\xb8\xf1\xca\xbd\xb4\xed\xce\xf3\xa3\xba\xb4\xe6\xd4\xda"
                "\xbf\xd5\xb6\xce");
        for (const char c : segment)
            if (c < '0' || c > '9')
                throw std::invalid_argument(
                    "\xb0\xe6\xb1\xbe\xba\xc5\xb0\xfc\xba\xac\xb7\xc7\xca\xfd\xd7\xd6\xd7\xd6\xb7"
                    "\xfb\xa3\xba" +
                    version);
        // Only digits are left here, so no sign needs handling. A run of digits too long for int
        // makes stoi throw std::out_of_range instead of the exception below.
        const int value = std::stoi(segment);
        // Each segment must fit in eight bits, or the minor part would spill into the major one.
        if (value > 255)
            throw std::invalid_argument(
                "\xb0\xe6\xb1\xbe\xba\xc5\xb6\xce\xb3\xac\xb3\xf6\xb7\xb6\xce\xa7\x20\x28\x30\x2d"
                "\x32\x35\x35\x29\xa3\xba" +
                segment);
        segments.push_back(value);
        if (dot == std::string::npos)
            break;
        start = dot + 1;
    }
    if (segments.size() != 2)
        throw std::invalid_argument(
            "\xb0\xe6\xb1\xbe\xba\xc5\xb6\xce\xca\xfd\xb1\xd8\xd0\xeb\xd4\xda\x20\x32\xb6\xce");
    return (static_cast<unsigned>(segments[0]) << 8) + static_cast<unsigned>(segments[1]);
}
