/*
 * Turns measurements into display text and offers helpers for paths, folder listings, byte order
 * and white space, keeping no state between calls. Where a formatter treats zero specially, it
 * tests the rounded text, so that the result agrees with the digits shown. TryFindSingleFile
 * builds on the filtering WalkerFolder, which matches by GetExtension. The walkers and SplitString
 * append to out without clearing it.
 */
#include "kit/mVUtility.h"

#include <QtCore/QDir>
#include <QtCore/QString>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <limits>

namespace
{
std::string Print(const char* format, double value)
{
    char text[400]; // "%.2lf" of the largest double needs 312 characters
    // The decimal separator follows the C locale; the callers' comparisons with "0.0" and the like
    // need it to be a point.
    std::snprintf(text, sizeof text, format, value);
    return text;
}

const char* const kWhiteSpace = " \t\n\v\f\r";

// The listing both walkers share: files and sub-folders, no hidden ones, case-blind order.
QStringList ListFolder(const QString& folder)
{
    // An empty path would make QDir list the working folder.
    const QDir dir(folder);
    if (folder.isEmpty() || !dir.exists())
        return {};
    return dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                         QDir::Name | QDir::IgnoreCase);
}

QString EntryPath(const QString& folder, const QString& name)
{
    return QDir::fromNativeSeparators(folder) + QLatin1Char('/') + name;
}
} // namespace

std::string mVUtility::FormatAngle(double degrees)
{
    return Print("%.1lf", degrees) + "\xC2\xB0";
}

std::string mVUtility::FormatDistance(double mm)
{
    const std::string text = Print("%.2lf", mm);
    // A value such as -0.004 rounds to "-0.00"; the sign is dropped because no digit supports it.
    return text == "-0.00" ? "0.00" : text;
}

std::string mVUtility::FormatGap(double mm)
{
    return Print("%.1lf", mm);
}

std::string mVUtility::FormatIPR(double mm)
{
    const std::string text = Print("%.1lf", mm);
    // Drops the leading zero: 0.3 becomes ".3", while 1.2 and -0.3 stay whole.
    return text.compare(0, 2, "0.") == 0 ? text.substr(1) : text;
}

std::string mVUtility::FormatToothRotate(int kind, double degrees)
{
    const std::string text = Print("%.1lf", std::fabs(degrees));
    // Tested after rounding, so 0.04 degrees also counts as no rotation and gets no direction
    // letter.
    if (text == "0.0")
        return "--";
    const bool positive = degrees > 0.0;
    // D and B are hexadecimal digits, so they stand in literals of their own; written straight
    // after \xB0 they would be read as part of the escape. M and L need no split.
    switch (kind)
    {
    case 0:
    case 1:
        return text + (positive ? "\xC2\xB0M"
                                : "\xC2\xB0"
                                  "D");
    case 2:
        return text + (positive ? "\xC2\xB0"
                                  "B"
                                : "\xC2\xB0L");
    default:
        return text;
    }
}

std::string mVUtility::FormatToothTranslate(int kind, double mm, int toothNumber)
{
    const std::string text = Print("%.2lf", std::fabs(mm));
    if (text == "0.00")
        return "--";
    const bool positive = mm > 0.0;
    // Right-side teeth (quadrants 1 and 3) see bucco-lingual movement mirrored.
    const bool mirrored =
        (toothNumber >= 11 && toothNumber <= 19) || (toothNumber >= 31 && toothNumber <= 39);
    // The numbering differs from FormatToothRotate: here only 0 gives M or D, and 1 gives B or L.
    switch (kind)
    {
    case 0:
        return text + (positive ? " M" : " D");
    case 1:
        // For +0.5, tooth 11 is mirrored and gives "0.50 L", while tooth 21 gives "0.50 B".
        return text + (positive != mirrored ? " B" : " L");
    case 2:
        return text + (positive ? " I" : " E");
    default:
        return text;
    }
}

std::string mVUtility::GetDomain(std::string url)
{
    for (const char* scheme : {"https://", "http://"})
    {
        // Removes at most one scheme, wherever in the text it is found; a port or path after the
        // host stays.
        const std::size_t at = url.find(scheme);
        if (at != std::string::npos)
            return url.erase(at, std::char_traits<char>::length(scheme));
    }
    return url;
}

std::string mVUtility::GetExtension(const std::string& path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return {};
    // Without the dot, and lower-cased for ASCII letters only; a path ending in a dot gives an
    // empty string, like one with no dot.
    std::string ext = path.substr(dot + 1);
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return ext;
}

int mVUtility::GetFileSize(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return -1;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // A failed tellg reports -1 and ends here too, as does a size that would not fit the int
    // result.
    if (size < 0 || size > std::numeric_limits<int>::max())
        return -1;
    return static_cast<int>(size);
}

std::string mVUtility::GetNowTime()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions.
    std::snprintf(text, sizeof text, "%04d/%02d/%02d-%02d:%02d:%02d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return text;
}

void mVUtility::SplitString(const std::string& text, char separator, std::vector<std::string>& out)
{
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string::npos;
         at = text.find(separator, start))
    {
        // Empty pieces are skipped here, but the text after the last separator is added even when
        // empty: "a,,b," gives "a", "b" and "", and an empty text gives one "".
        if (at > start)
            out.push_back(text.substr(start, at - start));
        start = at + 1;
    }
    out.push_back(text.substr(start));
}

void mVUtility::WalkerFolder(const std::string& folder, const std::string& extension,
                             std::vector<std::string>& out)
{
    const QString base = QString::fromUtf8(folder.c_str());
    for (const QString& name : ListFolder(base))
    {
        // The folder comes in as UTF-8 but these paths go out in the local 8-bit encoding; the
        // overload without a filter returns UTF-8.
        const QByteArray path = EntryPath(base, name).toLocal8Bit();
        std::string local(path.constData(), static_cast<std::size_t>(path.size()));
        // Sub-folders are tested like files and not entered. The extension must be given in lower
        // case without its dot, or nothing matches.
        if (GetExtension(local) == extension)
            out.push_back(std::move(local));
    }
}

void mVUtility::WalkerFolder(const std::string& folder, std::vector<std::string>& out)
{
    const QString base = QString::fromUtf8(folder.c_str());
    for (const QString& name : ListFolder(base))
        out.push_back(EntryPath(base, name).toUtf8().toStdString());
}

std::string mVUtility::TryFindSingleFile(const std::string& folder, mV::FileType type)
{
    std::vector<std::string> found;
    WalkerFolder(folder, mV::ConvertFileTypeExtension(type), found);
    // No match and several matches both give an empty string, so the caller cannot tell them
    // apart.
    return found.size() == 1 ? found.front() : std::string();
}

std::uint32_t mVUtility::FlipDWORD(std::uint32_t value)
{
    // Reverses the four bytes: 0x11223344 becomes 0x44332211.
    return (value >> 24) | ((value >> 8) & 0x0000FF00u) | ((value << 8) & 0x00FF0000u) |
           (value << 24);
}

std::uint16_t mVUtility::FlipWORD(std::uint16_t value)
{
    // The shifts work on int, so 0x1234 gives 0x123412 before the cast cuts it to 0x3412.
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::string& mVUtility::trim(std::string& text)
{
    // Both steps edit the caller's string in place and return it; trimming the end first leaves
    // ltrim fewer characters to move.
    return ltrim(rtrim(text));
}

std::string& mVUtility::ltrim(std::string& text)
{
    // For text of white space alone the search returns npos, and erasing that many characters
    // empties the string.
    text.erase(0, text.find_first_not_of(kWhiteSpace));
    return text;
}

std::string& mVUtility::rtrim(std::string& text)
{
    const std::size_t last = text.find_last_not_of(kWhiteSpace);
    text.erase(last == std::string::npos ? 0 : last + 1);
    return text;
}
