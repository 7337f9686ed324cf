#pragma once
// Collects what is written to std::cerr (the debug output of the readers) while it lives.

#include <iostream>
#include <sstream>
#include <string>

namespace test_common
{
class CerrCapture
{
public:
    CerrCapture() : m_saved(std::cerr.rdbuf(m_text.rdbuf())) {}
    ~CerrCapture() { std::cerr.rdbuf(m_saved); }
    CerrCapture(const CerrCapture&) = delete;
    CerrCapture& operator=(const CerrCapture&) = delete;

    std::string Text() const { return m_text.str(); }

private:
    std::ostringstream m_text;
    std::streambuf* m_saved;
};
} // namespace test_common
