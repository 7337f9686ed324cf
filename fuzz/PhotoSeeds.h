#pragma once
// The hostile photos of the photo tests, as seeds of the photo reader's target.

#include <string>
#include <utility>
#include <vector>

// Name and bytes of each; files that inflate or decode to gigabytes, each under a megabyte.
std::vector<std::pair<std::string, std::string>> HostilePhotoSeeds();

// The photos that cost the reader the most of what the fuzz budget admits, each within the
// target's input length (4 MiB): the work budget reached by each costly kind of JPEG, the
// pixel budget by a 16-bit PNG, the input length by empty deflate blocks. For the long runs
// and the measurement of the target's limits.
std::vector<std::pair<std::string, std::string>> DearestPhotoSeeds();
