// Writes the sample case folder: mvsamplecase --out FOLDER [--seed N] [--heavy]
// Prints the case folder on success. The appliance libraries go to FOLDER/mva and FOLDER/mvb.
#include "core/model/mVModel.h"
#include "tools/samplecase/mVSampleAppliances.h"
#include "tools/samplecase/mVSampleCase.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace
{
int Usage()
{
    std::cerr << "usage: mvsamplecase --out FOLDER [--seed N] [--heavy]\n";
    return 2;
}
} // namespace

int main(int argc, char** argv)
{
    std::string out;
    mVSampleCaseOptions options;
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (arg == "--seed" && i + 1 < argc)
            options.seed = static_cast<uint32_t>(std::strtoul(argv[++i], nullptr, 10));
        else if (arg == "--heavy")
        {
            const uint32_t seed = options.seed;
            options = mVSampleCaseOptions::Heavy();
            options.seed = seed;
        }
        else
            return Usage();
    }
    if (out.empty())
        return Usage();
    const std::string folder = mVSampleCase::WriteCaseFolder(*mVSampleCase::Build(options), out);
    if (folder.empty())
    {
        std::cerr << "mvsamplecase: cannot write the case under " << out << '\n';
        return 1;
    }
    // The program looks for its appliance libraries ("mva", "mvb") beside itself.
    if (!mVSampleAppliances::Write(out))
    {
        std::cerr << "mvsamplecase: cannot write the appliance libraries under " << out << '\n';
        return 1;
    }
    std::cout << folder << '\n';
    return 0;
}
