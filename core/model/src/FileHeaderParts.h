#pragma once
// The "#"-separated header line of the model's plan and scan files.

#include <string>
#include <vector>

namespace mVFileHeader
{
// Every "#" ends a part, empty parts included; nothing follows a final separator.
inline std::vector<std::string> SplitHeader(const std::string& header)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at = header.find('#'); at != std::string::npos; at = header.find('#', start))
    {
        parts.push_back(header.substr(start, at - start));
        start = at + 1;
    }
    if (start < header.size())
        parts.push_back(header.substr(start));
    return parts;
}
} // namespace mVFileHeader
