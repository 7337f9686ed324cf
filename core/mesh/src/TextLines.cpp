/*
 * Splits a text held in memory into lines and reads words and numbers from them through
 * std::from_chars, which ignores the locale. The parsers work on their own string_view and shorten
 * it from the front as they consume it, so the caller's line stays intact. Numbers go straight
 * into the output array, so a parse that returns false may already have written part of it.
 */
#include "core/mesh/src/TextLines.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

void SkipSpace(std::string_view& s)
{
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    s.remove_prefix(i);
}

// One number at the start of s (an optional '+' accepted, as the C readers do); s moves past
// it.
bool TakeNumber(std::string_view& s, double& out)
{
    SkipSpace(s);
    if (!s.empty() && s[0] == '+')
    {
        // from_chars takes a '-' but no '+', so the plus is dropped here; the check below then
        // keeps "+-5" from being read as -5.
        s.remove_prefix(1);
        if (!s.empty() && (s[0] == '-' || s[0] == '+'))
            return false;
    }
    const auto result = std::from_chars(s.data(), s.data() + s.size(), out);
    if (result.ec != std::errc() || result.ptr == s.data())
        return false;
    s.remove_prefix(static_cast<size_t>(result.ptr - s.data()));
    // Numbers are separated: "1.5x" is not a number.
    return s.empty() || IsSpace(s[0]);
}

bool IsInt32(double v)
{
    // from_chars also reads "nan" and "inf": NaN fails the equality and infinity the range, so an
    // accepted value converts to int32_t exactly.
    return std::floor(v) == v && v >= std::numeric_limits<int32_t>::min() &&
           v <= std::numeric_limits<int32_t>::max();
}
} // namespace

bool TextLines::Next(std::string_view& line)
{
    if (m_pos >= m_text.size())
        return false;
    size_t end = m_text.find('\n', m_pos);
    if (end == std::string_view::npos)
        end = m_text.size();
    line = m_text.substr(m_pos, end - m_pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    // A last line without a line end leaves the position at the end, not past it.
    m_pos = end < m_text.size() ? end + 1 : end;
    return true;
}

bool TextLines::StartsWithWord(std::string_view line, std::string_view word)
{
    SkipSpace(line);
    if (line.substr(0, word.size()) != word)
        return false;
    return line.size() == word.size() || IsSpace(line[word.size()]);
}

bool TextLines::ParseWordAndNumbers(std::string_view line, std::string_view word, double* out,
                                    int n)
{
    if (!StartsWithWord(line, word))
        return false;
    SkipSpace(line);
    line.remove_prefix(word.size());
    // Passing n as firstInteger puts the integer rule past the last number, so fractions are
    // accepted throughout.
    return ParseNumbers(line, out, n, n);
}

bool TextLines::ParseNumbers(std::string_view line, double* out, int n, int firstInteger)
{
    for (int i = 0; i < n; ++i)
        if (!TakeNumber(line, out[i]) || (i >= firstInteger && !IsInt32(out[i])))
            return false;
    SkipSpace(line);
    return line.empty();
}

bool TextLines::ParseInteger(std::string_view text, int64_t& out)
{
    SkipSpace(text);
    const auto result = std::from_chars(text.data(), text.data() + text.size(), out);
    return result.ec == std::errc() && result.ptr != text.data();
}
