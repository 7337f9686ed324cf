#pragma once
// The hostile photos of the photo tests, as seeds of the photo reader's target.

#include <string>
#include <utility>
#include <vector>

// Name and bytes of each; files that inflate or decode to gigabytes, each under a megabyte.
std::vector<std::pair<std::string, std::string>> HostilePhotoSeeds();
