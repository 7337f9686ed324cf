// One DICOM file as a series of one slice: the loader's attribute, size and pixel checks, under
// the fuzz budget of voxels.
#include "FuzzSupport.h"
#include "cbct/DcmFileCommand.h"

#include <filesystem>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The loader reads folders; each process keeps one folder holding one slice.
    static const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                                ("molvex-fuzz-dicom-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "slice.dcm", std::ios::binary | std::ios::trunc)
        << FuzzBytes(data, size);
    DcmFileCommand command(folder.string());
    command.SetMaxVoxelCount(fuzz_budget::kVoxels);
    command.Execute();
    return 0;
}
