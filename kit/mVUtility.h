#pragma once
// Static helpers: measurement labels, file names and folders, time stamps, splitting.
// Strings are narrow byte strings; paths are UTF-8 unless said otherwise.

#include "kit/mV.h"
#include "kit/mVKitExport.h"

#include <cstdint>
#include <string>
#include <vector>

class MV_KIT_EXPORT mVUtility
{
public:
    // "%.1lf" and the degree sign (UTF-8).
    static std::string FormatAngle(double degrees);
    // "%.2lf", with "-0.00" shown as "0.00".
    static std::string FormatDistance(double mm);
    // "%.1lf".
    static std::string FormatGap(double mm);
    // "%.1lf" without the leading zero of "0.x" (".3").
    static std::string FormatIPR(double mm);
    // |degrees| as "%.1lf" with a side suffix by kind (0 and 1: M/D, 2: B/L); "--" for 0.0.
    static std::string FormatToothRotate(int kind, double degrees);
    // |mm| as "%.2lf" with " M"/" D" (kind 0), " B"/" L" by FDI quadrant (kind 1) or
    // " I"/" E" (kind 2); "--" for 0.00.
    static std::string FormatToothTranslate(int kind, double mm, int toothNumber);

    // url without its first "https://", or else its first "http://".
    static std::string GetDomain(std::string url);
    // Text after the last '.' of the whole path, A-Z lower-cased; empty without a '.'.
    static std::string GetExtension(const std::string& path);
    // Size in bytes; -1 when the file cannot be opened or is 2 GiB or larger.
    static int GetFileSize(const std::string& path);
    // Local time as "yyyy/mm/dd-hh:mm:ss".
    static std::string GetNowTime();
    // Appends the segments of text between separators to out (kept as it was): empty
    // segments are dropped, except the last one, which is always appended.
    static void SplitString(const std::string& text, char separator, std::vector<std::string>& out);

    // Both walkers list one folder (not its sub-folders): regular files and sub-folders,
    // hidden ones skipped, ordered by name without regard to case; each path is
    // folder + '/' + name. A missing or unreadable folder adds nothing.
    // Appends, in the local 8-bit encoding, the entries whose GetExtension equals extension
    // byte for byte (so only a lower-case extension matches).
    static void WalkerFolder(const std::string& folder, const std::string& extension,
                             std::vector<std::string>& out);
    // Appends every entry, in UTF-8.
    static void WalkerFolder(const std::string& folder, std::vector<std::string>& out);
    // The folder's one entry of that kind; empty when there is none or more than one.
    static std::string TryFindSingleFile(const std::string& folder, mV::FileType type);

    static std::uint32_t FlipDWORD(std::uint32_t value);
    static std::uint16_t FlipWORD(std::uint16_t value);
    // Always false: the system runs on little-endian machines only.
    static bool IsBigEndian() { return false; }

    // Remove white space (" \t\n\v\f\r") from both ends, the start or the end of text, in
    // place; return text.
    static std::string& trim(std::string& text);
    static std::string& ltrim(std::string& text);
    static std::string& rtrim(std::string& text);
};
