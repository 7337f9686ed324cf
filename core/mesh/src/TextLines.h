#pragma once
// Line-by-line reading of a text file held in memory, without an allocation per line, and
// the number parsing of the ASCII mesh readers (locale independent).

#include <cstddef>
#include <cstdint>
#include <string_view>

class TextLines
{
public:
    explicit TextLines(std::string_view text) : m_text(text) {}

    // The next line without its line end ("\n" or "\r\n"); false at the end of the text.
    bool Next(std::string_view& line);
    size_t Remaining() const { return m_text.size() - m_pos; }

    // The line's first word, after white space, is word (or begins with it followed by
    // white space or the line end).
    static bool StartsWithWord(std::string_view line, std::string_view word);
    // White space, word, then exactly n numbers and nothing but white space.
    static bool ParseWordAndNumbers(std::string_view line, std::string_view word, double* out,
                                    int n);
    // Exactly n numbers separated by white space; those from index firstInteger on must be
    // integers within the int32 range.
    static bool ParseNumbers(std::string_view line, double* out, int n, int firstInteger);
    // The decimal integer at the start of text (after white space); the rest is ignored.
    static bool ParseInteger(std::string_view text, int64_t& out);

private:
    std::string_view m_text;
    size_t m_pos = 0;
};
