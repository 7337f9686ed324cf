#include "core/model/src/ErrnoFileBuf.h"

#include <cerrno>
#include <cstring>

std::string ErrnoFileBuf::Reason() const
{
    if (m_error == ENOSPC || m_error == EDQUOT)
        return "the disk is full";
    return m_error != 0 ? std::strerror(m_error) : "a write failed";
}

// The base writes on overflow (the buffer is full, or it is flushed: sync, seek and close
// come through here) and on large puts.
ErrnoFileBuf::int_type ErrnoFileBuf::overflow(int_type c)
{
    errno = 0;
    const int_type result = std::filebuf::overflow(c);
    Note(traits_type::eq_int_type(result, traits_type::eof()));
    return result;
}

std::streamsize ErrnoFileBuf::xsputn(const char_type* s, std::streamsize n)
{
    errno = 0;
    const std::streamsize written = std::filebuf::xsputn(s, n);
    Note(written < n);
    return written;
}

int ErrnoFileBuf::sync()
{
    errno = 0;
    const int result = std::filebuf::sync();
    Note(result != 0);
    return result;
}

void ErrnoFileBuf::Note(bool failed)
{
    if (!failed || m_failed)
        return;
    m_failed = true;
    m_error = errno;
}
