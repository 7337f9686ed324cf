#pragma once
// A file buffer that keeps the error of its first failed write, so that a failed save can say
// why (the disk is full, the file grew too large) rather than only that it failed. Exported
// for the tests only.

#include "core/mVCoreExport.h"

#include <fstream>
#include <string>

class MV_CORE_EXPORT ErrnoFileBuf : public std::filebuf
{
public:
    // The errno of the first write that failed (a flush, a seek or the close included); 0
    // while none failed, or when the first failure left no errno.
    int Error() const { return m_error; }
    // Why the first write failed: "the disk is full" for ENOSPC and EDQUOT, the system's
    // text of any other error, "a write failed" without one.
    std::string Reason() const;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char_type* s, std::streamsize n) override;
    int sync() override;

private:
    // Keeps errno when failed is the first failure.
    void Note(bool failed);

    bool m_failed = false;
    int m_error = 0;
};
