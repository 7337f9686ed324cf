#pragma once
// Collects what is written to std::cerr (the debug output of the readers) while it lives; or
// to file descriptor 2, by whatever writes there.

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>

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

// Everything written to file descriptor 2 while it lives (std::cerr, C's stderr, a library's
// own writes), through the file given, in the test's scratch folder.
class StderrCapture
{
public:
    explicit StderrCapture(const std::string& file) : m_file(file)
    {
        Flush();
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~StderrCapture() { Stop(); }
    StderrCapture(const StderrCapture&) = delete;
    StderrCapture& operator=(const StderrCapture&) = delete;

    // What was written; from then on, nothing more is captured.
    std::string Text()
    {
        Stop();
        std::ifstream in(m_file, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

private:
    static void Flush()
    {
        std::cerr.flush();
        std::fflush(stderr);
    }
    void Stop()
    {
        if (m_saved < 0)
            return;
        Flush();
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }

    std::string m_file;
    int m_saved = -1;
};
} // namespace test_common
