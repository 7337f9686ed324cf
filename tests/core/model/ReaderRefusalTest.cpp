// A refused case file or mesh file names itself, the record or offset and what was expected
// in one line of the debug output; a shape file held in memory says the same of "stream".
#include "ApplianceTestUtil.h"
#include "ModelTestUtil.h"
#include "common/CerrCapture.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"
#include "core/model/mVAttachGeoFixed.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketKit.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

using model_test::Le;
using model_test::ReadAll;
using model_test::WriteAll;

namespace
{
// Picks which loader Open runs. A case's file extension is held separately, so a model's bytes can
// be offered under the wrong extension.
enum class Reader
{
    Model,
    Plan,
    Stl,
};

// A small sample case written once: its model file and its aligner plan file.
struct SampleFiles
{
    std::string model;
    std::string plan;
    // Where the first jaw's vertex count lies in the model file.
    size_t firstVertexCount = 0;
};

// The sample case is built and written on the first call, and later calls return the same bytes.
// The cases change copies, so one case's damage never reaches the next.
const SampleFiles& Sample()
{
    static const SampleFiles files = []
    {
        const std::unique_ptr<mVModel> model = mVSampleCase::Build(mVSampleCaseOptions::Light());
        const std::string folder =
            mVSampleCase::WriteCaseFolder(*model, test_common::TempPath("refusal_case"));
        // EXPECT rather than ASSERT, because a fatal assertion returns void and this lambda
        // returns a value.
        EXPECT_FALSE(folder.empty());
        SampleFiles f;
        f.model = ReadAll(mVSampleCase::ModelPath(folder));
        f.plan = ReadAll(mVSamplePlans::PlanPath(folder, mVSamplePlans::AlignerPlanId));
        // Length word, header, case record, jaw count, then the jaw's 56-byte entity head.
        int32_t header = 0;
        // The second word of the file, at offset 4, holds the header's length in bytes.
        std::memcpy(&header, f.model.data() + 4, 4);
        std::ostringstream caseRecord;
        // The case record is written again in memory only to measure its length.
        model->GetCaseInfo().Write(caseRecord);
        // The first 8 bytes are the two length words. With a 100-byte header and a 200-byte case
        // record the count would lie at 8 + 100 + 200 + 4 + 56 = 368.
        f.firstVertexCount = 8 + static_cast<size_t>(header) + caseRecord.str().size() + 4 + 56;
        return f;
    }();
    return files;
}

std::string TwoTriangleStl()
{
    const std::string path = test_common::TempPath("two.stl");
    // Three points per triangle, so two triangles, and a binary file of 84 + 50 x 2 = 184 bytes.
    mVReadWriteFile().WriteSTL(path, {mVPoint(0, 0, 0), mVPoint(1, 0, 0), mVPoint(0, 1, 0),
                                      mVPoint(1, 0, 0), mVPoint(1, 1, 0), mVPoint(0, 1, 0)});
    return ReadAll(path);
}

struct Refusal
{
    // Serves as both the test's name suffix and the scratch file's stem, so it must be unique and
    // hold only letters, digits and underscores.
    const char* name;
    Reader reader;
    const char* extension;
    // A function, not a string: the case list is made while tests are being registered, and the
    // sample should be built only when a test runs.
    std::function<std::string()> bytes;
    // The line after "<path>: refused ".
    const char* says;
};

// GoogleTest finds this by the argument's namespace, so it must stay beside Refusal; failures then
// show the case's name.
void PrintTo(const Refusal& r, std::ostream* os)
{
    *os << r.name;
}

// Returns true when the reader accepted the file, so the refusal tests expect false.
bool Open(Reader reader, const std::string& path)
{
    switch (reader)
    {
    case Reader::Model:
        return mVModel().OpenModelFile(path);
    case Reader::Plan:
    {
        mVModel model;
        return model.OpenOtherPlan(path) != nullptr;
    }
    case Reader::Stl:
        return mVReadWriteFile().ReadSTL(path) != nullptr;
    }
    return false;
}

std::vector<Refusal> Refusals()
{
    return {
        {"model_length_word", Reader::Model, "mvd", [] { return Sample().model + "x"; },
         "length word at offset 4: expected the file size"},
        {"model_forged_vertex_count", Reader::Model, "mvd",
         []
         {
             std::string bytes = Sample().model;
             // Four bytes replace four, so the file size still matches its length word and reading
             // gets as far as the forged count of 2147483647.
             bytes.replace(Sample().firstVertexCount, 4, Le<int32_t>(0x7fffffff));
             return bytes;
         },
         "mesh vertices at offset"},
        {"model_extension", Reader::Model, "stl", [] { return Sample().model; },
         "file name: expected the extension mvd"},
        {"plan_foreign_key", Reader::Plan, "mvp",
         []
         {
             std::string bytes = Sample().plan;
             const size_t cipher = bytes.find('#') + 1;
             // Swaps the first character after '#' for a different letter whatever it was, and
             // keeps the length unchanged.
             bytes[cipher] = bytes[cipher] == 'A' ? 'B' : 'A';
             return bytes;
         },
         "header at offset"},
        {"plan_cut_body", Reader::Plan, "mvp",
         []
         {
             std::string bytes = Sample().plan.substr(0, Sample().plan.size() - 9);
             // The length word is set to the shortened size, for instance 991 for a plan of 1000
             // bytes, so the size check passes and a later one must notice the cut.
             bytes.replace(0, 4, Le(static_cast<int32_t>(bytes.size())));
             return bytes;
         },
         ""},
        {"stl_cut_binary", Reader::Stl, "stl", [] { return TwoTriangleStl().substr(0, 150); },
         "STL: expected a binary STL of 84 + 50 x 2 bytes (the file has 150)"},
        {"stl_not_a_mesh", Reader::Stl, "stl", [] { return std::string("hello"); },
         "STL: expected a binary STL of 84 + 50 x 0 bytes (the file has 5) or an ASCII STL"},
    };
}

class ReaderRefusalTest : public ::testing::TestWithParam<Refusal>
{
};
} // namespace

TEST_P(ReaderRefusalTest, NamesTheFileAndTheReason)
{
    const Refusal& r = GetParam();
    const std::string path = test_common::TempPath(std::string(r.name) + "." + r.extension);
    WriteAll(path, r.bytes());
    // Capture starts after the file is made, so anything printed while building the sample stays
    // out of the compared text.
    test_common::CerrCapture capture;
    EXPECT_FALSE(Open(r.reader, path));
    const std::string text = capture.Text();
    // One line: the file, what was refused (and where) and what was expected.
    EXPECT_EQ(text.rfind(path + ": refused " + r.says, 0), 0u) << text;
    EXPECT_NE(text.find(": expected "), std::string::npos) << text;
    // The first newline must be the last character, which allows exactly one line. For empty text
    // both sides wrap to the same value, so the prefix check above is the one that catches
    // silence.
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

INSTANTIATE_TEST_SUITE_P(Files, ReaderRefusalTest, ::testing::ValuesIn(Refusals()),
                         [](const ::testing::TestParamInfo<Refusal>& info)
                         { return std::string(info.param.name); });

namespace
{
// Saves a shape to disk and reads it back, so the cases cut bytes the real writer produced.
std::string AttachmentFile()
{
    const std::string path = test_common::TempPath("shape.mva");
    EXPECT_TRUE(appliance_test::MakeFixed("A").SaveAtt(path));
    return ReadAll(path);
}

std::string BracketFile()
{
    const std::string path = test_common::TempPath("shape.mvb");
    EXPECT_TRUE(appliance_test::MakeBracket(21, false).Save(path));
    return ReadAll(path);
}

bool LoadAttachment(const std::string& bytes)
{
    return mVAttachGeoFixed().LoadString(bytes);
}

// The kit is one instance shared by the process, so it is cleared after each load, accepted or
// refused; the result is taken first.
bool LoadBracket(const std::string& bytes)
{
    const bool loaded = mVBracketKit::GetInstance()->LoadBracketString(bytes, "M");
    mVBracketKit::GetInstance()->Clear();
    return loaded;
}

struct ContentRefusal
{
    const char* name;
    // Takes the bytes directly, with no path involved, which is why the expected line begins with
    // "stream".
    std::function<bool(const std::string&)> load;
    std::function<std::string()> bytes;
    // The line after "stream: refused ".
    const char* says;
};

void PrintTo(const ContentRefusal& r, std::ostream* os)
{
    *os << r.name;
}

std::vector<ContentRefusal> ContentRefusals()
{
    // Six bytes keep the 4-byte length word and two bytes more, so offset 6 in the messages is
    // where the data ends. The tail cases leave the offset's number out of the expected text, as
    // it depends on the saved size.
    return {
        {"attachment_cut_header", LoadAttachment, [] { return AttachmentFile().substr(0, 6); },
         "attachment shape at offset 6: expected a length word and a header text"},
        {"attachment_cut_tail", LoadAttachment,
         []
         {
             const std::string bytes = AttachmentFile();
             // Dropping only the last three bytes leaves the start intact, so the refusal has to
             // come from further on in the record.
             return bytes.substr(0, bytes.size() - 3);
         },
         "attachment shape at offset"},
        {"bracket_cut_header", LoadBracket, [] { return BracketFile().substr(0, 6); },
         "bracket shape at offset 6: expected a length word and a header text"},
        {"bracket_cut_tail", LoadBracket,
         []
         {
             const std::string bytes = BracketFile();
             return bytes.substr(0, bytes.size() - 3);
         },
         "bracket shape at offset"},
    };
}

class ContentRefusalTest : public ::testing::TestWithParam<ContentRefusal>
{
};
} // namespace

TEST_P(ContentRefusalTest, NamesTheRecordAndTheReason)
{
    const ContentRefusal& r = GetParam();
    // Made before the capture, since producing the bytes also saves a file and may print.
    const std::string bytes = r.bytes();
    test_common::CerrCapture capture;
    EXPECT_FALSE(r.load(bytes));
    const std::string text = capture.Text();
    EXPECT_EQ(text.rfind(std::string("stream: refused ") + r.says, 0), 0u) << text;
    EXPECT_NE(text.find(": expected "), std::string::npos) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
}

INSTANTIATE_TEST_SUITE_P(Contents, ContentRefusalTest, ::testing::ValuesIn(ContentRefusals()),
                         [](const ::testing::TestParamInfo<ContentRefusal>& info)
                         { return std::string(info.param.name); });
