/*
 * Copies the caller's bytes; null data or a length below 1 copies nothing.
 */
#include "core/model/BinaryData.h"

BinaryData::BinaryData(const char* data, int32_t length)
{
    if (data != nullptr && length > 0)
        m_bytes.assign(data, data + length);
}
