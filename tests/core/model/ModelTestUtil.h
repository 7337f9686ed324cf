#pragma once
// Helpers shared by the case-model tests: scratch files, record bytes and hostile-input
// sweeps over them.

#include "common/MeshBuilders.h"
#include "common/MeshInvariants.h"
#include "common/ScratchDir.h"
#include "core/mesh/mVMesh.h"
#include "math/mVStreamIO.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace model_test
{
using test_common::ScratchDir;

inline std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <typename T> std::string Le(T value)
{
    std::ostringstream out;
    mVStreamIO::Write(out, value);
    return out.str();
}

// Every proper prefix of a valid record must be refused; every single-byte flip must be read
// without crashing (its outcome is free). read returns the reader's result and must not
// throw.
inline void SweepHostile(const std::string& record, const std::function<bool(std::istream&)>& read)
{
    for (size_t cut = 0; cut < record.size(); ++cut)
    {
        std::istringstream in(record.substr(0, cut));
        EXPECT_FALSE(read(in)) << "prefix of " << cut << " bytes accepted";
        EXPECT_TRUE(in.fail()) << "prefix of " << cut << " bytes left the stream good";
    }
    for (size_t at = 0; at < record.size(); ++at)
        for (const unsigned char mask : {0x01, 0x80, 0xFF})
        {
            std::string flipped = record;
            flipped[at] = static_cast<char>(static_cast<unsigned char>(flipped[at]) ^ mask);
            std::istringstream in(flipped);
            read(in);
        }
}
} // namespace model_test
