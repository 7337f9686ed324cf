#pragma once
// A scoped busy cursor: held on the stack around a long operation; instances nest.

#include "framework/mVAssemblyExport.h"

class MV_ASSEMBLY_EXPORT mVWaitCursor
{
public:
    mVWaitCursor();
    ~mVWaitCursor();
    mVWaitCursor(const mVWaitCursor&) = delete;
    mVWaitCursor& operator=(const mVWaitCursor&) = delete;
};
