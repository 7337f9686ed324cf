#pragma once
// The contact rows of the virtual gum: the outermost flank rows of every gum-line record, at
// its two contacts, which CreateFlank fills and CreateMesh stitches across the papillae.

#include <cstddef>

namespace gum_detail
{
// The contact rows of one gum-line record.
enum ContactRow : size_t
{
    kSide1AtNextContact = 0,
    kSide1AtPrevContact = 1,
    kSide2AtPrevContact = 2,
    kSide2AtNextContact = 3,
    kContactRowsPerRecord = 4,
};

// The rows walk the records four at a time: record k's row r is at 4 k + r.
inline size_t ContactRowIndex(size_t record, ContactRow row)
{
    return kContactRowsPerRecord * record + row;
}
} // namespace gum_detail
