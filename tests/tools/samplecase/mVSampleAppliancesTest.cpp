// The sample appliance libraries as the program finds them beside itself: the attachment
// folder "mva" and the bracket system zip "mvb/<SystemName>".

#include "tools/samplecase/mVSampleAppliances.h"

#include "common/ScratchDir.h"
#include "core/model/mVAttachGeo.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVBracketGeo.h"
#include "core/model/mVBracketKit.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// Writes both libraries into a scratch folder, loads the attachments directly and the brackets
// after unpacking them with the unzip program, which must be installed. Both kits are singletons
// that outlive the test, so each is cleared before and after use.
TEST(mVSampleAppliances, LibrariesLoadAsTheProgramLoadsThem)
{
    test_common::ScratchDir dir;
    const std::string root = dir.File("install");
    ASSERT_TRUE(mVSampleAppliances::Write(root));

    mVAttachGeoKit& attachments = *mVAttachGeoKit::GetInstance();
    attachments.Clear();
    attachments.Load(root + "/mva");
    ASSERT_EQ(attachments.GetAll().size(), 6u); // four shapes and the two free kinds
    const mVAttachGeo* rect = attachments.Find("RECT-3x2x1");
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->GetMenuName(), "矩形附件 3x2");
    // Two triangles for each of a box's six sides.
    EXPECT_EQ(rect->GetFaceCount(), 12);
    attachments.Clear();

    // The system is a zip named exactly as the system, its files in a folder of that name.
    const std::string zip = root + "/mvb/" + mVSampleAppliances::SystemName;
    ASSERT_TRUE(std::filesystem::is_regular_file(zip));
    const std::string unpacked = dir.File("unpacked");
    // The -t option tests the entries, including their checksums, without extracting anything. The
    // quotes keep a path with spaces in one piece.
    ASSERT_EQ(std::system(("unzip -tq '" + zip + "' > /dev/null").c_str()), 0);
    ASSERT_EQ(std::system(("unzip -q '" + zip + "' -d '" + unpacked + "'").c_str()), 0);
    // Exactly one top-level entry: the folder that LoadBracket is given below.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(unpacked),
                            std::filesystem::directory_iterator()),
              1);

    mVBracketKit& brackets = *mVBracketKit::GetInstance();
    brackets.Clear();
    brackets.LoadBracket(mVSampleAppliances::SystemName,
                         unpacked + "/" + mVSampleAppliances::SystemName);
    // The tens digit is the quadrant, so all four are sampled, the first one twice.
    for (const int fdi : {11, 17, 23, 35, 46})
    {
        const mVBracketGeo* shape = brackets.GetBracketGeo(mVSampleAppliances::SystemName, fdi);
        ASSERT_NE(shape, nullptr) << fdi;
        EXPECT_EQ(shape->GetFDI(), fdi);
        EXPECT_TRUE(shape->ValidTest(nullptr)) << fdi;
        EXPECT_GT(std::count_if(shape->GetFaces().begin(), shape->GetFaces().end(),
                                [](const mVFace& f)
                                { return f.GetFaceStyle() == FACE_STYLE_BRACKET_BASE; }),
                  0);
    }
    // These two lookups pass the whole key, the system name plus a suffix, instead of a name and a
    // tooth number.
    EXPECT_NE(brackets.GetBracketGeo(std::string(mVSampleAppliances::SystemName) + "-13-16"),
              nullptr);
    EXPECT_NE(brackets.GetBracketGeo(std::string(mVSampleAppliances::SystemName) + "-12-0"),
              nullptr);
    brackets.Clear();
}
