#pragma once
// How many memory arenas the program's allocator keeps, bounded at start-up.

namespace MemoryArenas
{
// Every opening of a case runs work on threads it starts afresh: the photos' downloads, each
// with a network manager of its own, their decoding and the teeth's search trees. glibc gives
// threads arenas of their own, up to eight a core, and each arena keeps the pages freed in it:
// the program grew by one or two megabytes an opening while the memory it used stayed the
// same. Two arenas shared by all threads keep what was freed for the next opening; with four,
// a hundred openings still grew by about 50 MB.
constexpr int kMost = 2;

// Called first in main, before any thread starts: the allocator fixes its bound when the
// threads first ask for arenas.
void Bound();
} // namespace MemoryArenas
