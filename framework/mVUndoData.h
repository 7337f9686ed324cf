#pragma once
// One undo record of a page: captures a state and restores it on Undo().

#include "framework/mVAssemblyExport.h"

class MV_ASSEMBLY_EXPORT mVUndoData
{
public:
    mVUndoData() = default;
    mVUndoData(const mVUndoData&) = default;
    mVUndoData& operator=(const mVUndoData&) = default;
    virtual ~mVUndoData();

    virtual void Undo() = 0;
};
