/*
 * Holds the defaulted destructor's definition, outside the header that declares it.
 */
#include "framework/mVUndoData.h"

mVUndoData::~mVUndoData() = default;
