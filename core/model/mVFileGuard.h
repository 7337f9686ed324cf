#pragma once
// The frame of every guarded case file: a 32-bit length word, a header text with a verify
// code, the file kind, the version text and the time of writing, then the body.

#include "core/mVCoreExport.h"
#include "kit/mV.h"

#include <cstdint>
#include <fstream>
#include <iosfwd>
#include <limits>
#include <memory>
#include <ostream>
#include <string>

class ErrnoFileBuf;

// Base of the version tags of each file kind; a tag is its base plus a minor number.
enum FileBaseType : int32_t
{
    FILE_BASE_NONE = 0,
    FILE_BASE_ATTACHMENT = 0x100,
    FILE_BASE_BRACKET = 0x200,
    FILE_BASE_MODEL = 0x300,
    FILE_BASE_MEASURE = 0x400,
    FILE_BASE_PLAN = 0x500,
    FILE_BASE_CBCT = 0x600,
};

// One guard frames one file operation. Reading: check Refused, then read the body from
// GetInStream. Writing: write the body to GetOutStream, then call Finish; the body goes to a
// temporary file beside the target, which replaces the target only when Finish succeeds, so
// a guard destroyed without a successful Finish leaves the previous file untouched.
class MV_CORE_EXPORT mVFileGuard
{
public:
    // The largest file a guard reads or writes, in bytes: its length word is 32-bit.
    static constexpr int64_t kMaxFileSize = std::numeric_limits<int32_t>::max();

    // Opens path for writing (write true) or reading. Writing looks the version tag up from
    // type and version; reading checks the frame, takes the version text from the header and
    // prints "verTag=<tag>" once the length word matched.
    mVFileGuard(const std::string& path, bool write, mV::FileType type, const std::string& version);
    // Discards an unfinished output file.
    ~mVFileGuard();
    mVFileGuard(const mVFileGuard&) = delete;
    mVFileGuard& operator=(const mVFileGuard&) = delete;

    // Why a write failed, for the user's warning (the debug line has the details).
    enum class WriteFailure
    {
        None,         // no write failed (yet)
        CannotCreate, // no file can be made in the folder: missing, read-only or not ours
        DiskFull,     // the disk, or the user's quota, is full
        TooLarge,     // the file passes kMaxFileSize
        WriteError,   // another failed write, or the written file could not replace path
    };

    // Reading: the file failed a check (one debug line names the file and the check).
    // Writing: the temporary output file could not be created (one debug line says so).
    // Callers give up when true.
    bool Refused() const { return m_bRefused; }
    // The version tag of the file; 0 when its version text is not known for its kind.
    int32_t GetVersion() const { return m_nVersion; }
    // Both stand just behind the header.
    std::istream& GetInStream() { return m_in; }
    std::ostream& GetOutStream() { return m_out; }
    // Writing: patches the length word and moves the complete file onto the path. False (the
    // previous file kept) when any write failed, the file passed kMaxFileSize or the move
    // failed, each with one debug line naming the file and why ("the disk is full" when the
    // system said so); also false in read mode or when called twice.
    bool Finish();
    // Writing: why the guard was refused or Finish failed; None otherwise.
    WriteFailure GetWriteFailure() const { return m_writeFailure; }

    // One byte; true when it is not 0, false also when it cannot be read.
    static bool ReadFlag(std::istream& in);
    // One byte, 1 for a non-null pointer (a true flag), else 0; returns the flag written.
    static bool WriteFlag(std::ostream& out, const void* p);
    static bool WriteFlag(std::ostream& out, bool on);
    // int32 count n and n bytes; the text ends at the first zero byte among them. A count
    // that cannot be read, is negative or exceeds what is left of the stream, or missing
    // bytes, give an empty text and leave the stream failed.
    static std::string ReadString(std::istream& in);
    // int32 length of s up to its first zero byte, then those bytes.
    static void WriteString(std::ostream& out, const std::string& s);
    // True when path carries the extension of type (as mVUtility::GetExtension gives it);
    // otherwise writes a refusal line naming the file and the extension expected. For readers.
    static bool CheckExtension(const std::string& path, mV::FileType type);
    // The plan tag of a version text: 0x501 for "1.0", 0x502 for "2.0", else 0.
    static int32_t ReadMVPVersion(const std::string& version);
    // A new verify code ("<number>#<cipher>") under the common cache's key text, as the
    // header of every written file carries.
    static std::string MakeVerifyCode();

private:
    // Tests reach the unused version-text converter through this.
    friend struct mVFileGuardPeer;

    void OpenForWriting(const std::string& version);
    void OpenForReading();
    static FileBaseType FileTypeToBaseType(mV::FileType type);
    std::string PackHeader(const std::string& verifyCode, const std::string& extension,
                           const std::string& version, const std::string& time) const;
    // Sets the refused flag and reports why (file, part, offset, what was expected).
    void Refuse(const std::string& part, const std::string& expected);
    // Sets the refused flag unless the header has exactly five parts and a matching cipher.
    void ParseHeader(const std::string& header, std::string& extension, std::string& version,
                     std::string& time);
    // "a.b" as (a << 8) + b, empty as 0x100; throws std::invalid_argument (GBK messages) on a
    // malformed text. No caller in the system.
    static unsigned int VersionStringToInt(const std::string& version);

    int32_t m_nVersion = 0;
    bool m_bWrite;
    std::unique_ptr<ErrnoFileBuf> m_outFile;
    std::ostream m_out{nullptr};
    std::ifstream m_in;
    bool m_bRefused = false;
    mV::FileType m_type;
    std::string m_path;
    std::string m_tempPath;
    bool m_bFinished = false;
    WriteFailure m_writeFailure = WriteFailure::None;
};
