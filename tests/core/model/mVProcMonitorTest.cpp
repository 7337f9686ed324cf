// The treatment-progress monitor and the case model's openers of follow-up scans, tried on
// the follow-up that the sample case generator writes.
#include "core/model/mVProcMonitor.h"

#include "ModelFileTestUtil.h"
#include "ModelTestUtil.h"
#include "common/MeshBuilders.h"
#include "core/model/mVGum.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "math/mVFrame.h"
#include "tools/samplecase/mVSampleCase.h"

#include <gtest/gtest.h>
#include <sstream>

using model_test::Le;
using model_test::ReadAll;
using model_test::ScratchDir;
using model_test::WriteAll;

namespace
{
// One light sample case and its follow-up, written once for the whole program.
class ProcMonitorTest : public testing::Test
{
protected:
    // GoogleTest runs this once per suite, not once per program: BadScanTest derives from this
    // fixture and is a suite of its own, so it builds and writes its own case.
    static void SetUpTestSuite()
    {
        s_dir = new ScratchDir();
        mVSampleCaseOptions light;
        // Small sample counts keep the meshes coarse; the tests compare counts and positions with
        // this same case, so they don't depend on the resolution.
        light.jawArchSamples = 40;
        light.jawRidgeSamples = 8;
        light.crownRings = 4;
        light.crownRingSamples = 8;
        s_case = mVSampleCase::Build(light).release();
        s_folder = new std::string(s_dir->File("case"));
        ASSERT_TRUE(mVSampleCase::WriteFollowUp(*s_case, *s_folder));
    }
    static void TearDownTestSuite()
    {
        delete s_case;
        delete s_folder;
        delete s_dir;
    }

    // Both path helpers read the static folder name, so they can be used only after the suite's
    // setup has run.
    static std::string ModelPath() { return mVSampleCase::FollowUpModelPath(*s_folder); }
    static std::string ScanPath(bool upper)
    {
        return mVSampleCase::FollowUpScanPath(*s_folder, upper);
    }

    static ScratchDir* s_dir;
    static mVModel* s_case;
    static std::string* s_folder;
};

ScratchDir* ProcMonitorTest::s_dir = nullptr;
mVModel* ProcMonitorTest::s_case = nullptr;
std::string* ProcMonitorTest::s_folder = nullptr;

// Counts list positions, not distinct objects: an entity listed twice counts twice, which the
// expected jaw numbers rely on.
size_t CountOf(const std::vector<mVEntity*>& list, ObjectType type)
{
    size_t n = 0;
    for (const mVEntity* e : list)
        n += e->GetObjectType() == type ? 1 : 0;
    return n;
}

// A case record, then one upper jaw box, then the given tooth count and nothing more.
std::string BodyWithToothCount(int32_t teeth)
{
    std::ostringstream out;
    mVCaseInfo().Write(out);
    mVJaw jaw;
    test_common::FillBox(jaw, mVPoint(), 1.0);
    // The jaw count comes before the jaw. The body ends right after the tooth count, so a positive
    // count promises teeth that aren't in the stream.
    out << Le<int32_t>(1);
    jaw.Write(out, 0);
    out << Le<int32_t>(teeth);
    return out.str();
}
} // namespace

TEST_F(ProcMonitorTest, FollowUpModelGivesFourJawsWithTransparentCopies)
{
    mVProcMonitor monitor;
    ASSERT_TRUE(monitor.OpenModelFile(ModelPath(), s_case));
    EXPECT_EQ(monitor.GetModel(), s_case);
    EXPECT_EQ(monitor.GetCaseInfo().GetCaseNo(), s_case->GetCaseInfo().GetCaseNo());
    EXPECT_EQ(monitor.GetCaseInfo().GetPatientNo(), s_case->GetCaseInfo().GetPatientNo());
    // A monitor starts disabled and would list nothing, so it has to be enabled before the
    // entities are collected.
    monitor.SetEnabled(true);
    std::vector<mVEntity*> listed;
    monitor.GetEntities(listed);
    // Two jaws read, two copies, and the copies once more at the end of the list.
    EXPECT_EQ(CountOf(listed, JAW_TYPE), 6u);
    EXPECT_EQ(CountOf(listed, TOOTH_TYPE), s_case->GetTeeth().size());
    EXPECT_EQ(CountOf(listed, GUM_TYPE), s_case->GetGums().size());
    // Stops the test on a short list; with fewer than two entries the unsigned subtraction below
    // would wrap round.
    ASSERT_GE(listed.size(), 2u);
    EXPECT_EQ(listed[listed.size() - 2], monitor.GetMonitorJaw(true));
    EXPECT_EQ(listed.back(), monitor.GetMonitorJaw(false));

    for (const bool upper : {true, false})
    {
        SCOPED_TRACE(upper ? "upper" : "lower");
        // The opened model gives two objects per arch: the jaw as read, opaque, and a separate
        // transparent copy that starts hidden.
        const mVJaw* read = monitor.GetJaw(upper);
        const mVJaw* copy = monitor.GetMonitorJaw(upper);
        const mVJaw* scanned = s_case->GetJaw(upper);
        ASSERT_NE(read, nullptr);
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(read, copy);
        EXPECT_EQ(read->GetID(), scanned->GetID());
        EXPECT_FALSE(read->IsAlpha());
        EXPECT_TRUE(copy->IsAlpha());
        EXPECT_FALSE(copy->IsVisible());
        EXPECT_EQ(copy->IsUpper(), upper);
        EXPECT_EQ(copy->GetVertexCount(), read->GetVertexCount());
        EXPECT_EQ(copy->GetFaceCount(), read->GetFaceCount());
        // The copy involves no arithmetic, so positions and frame can be compared exactly, unlike
        // the shifted teeth further down.
        EXPECT_EQ(copy->GetVertex(0).GetPos(), read->GetVertex(0).GetPos());
        EXPECT_EQ(copy->GetFrame().GetOrigin(), read->GetFrame().GetOrigin());
        EXPECT_EQ(copy->GetFrame().DirZ(), read->GetFrame().DirZ());
    }

    // The teeth are the case's, moved by the follow-up shift, and bound to no jaw.
    const std::vector<mVTooth*> teeth = monitor.GetTeeth();
    // Follow-up and case teeth are paired by index below, so the counts have to match before the
    // loop.
    ASSERT_EQ(teeth.size(), s_case->GetTeeth().size());
    const mVVector shift(mVSampleCase::FollowUpShift[0], mVSampleCase::FollowUpShift[1],
                         mVSampleCase::FollowUpShift[2]);
    for (size_t i = 0; i < teeth.size(); ++i)
    {
        const mVTooth& planned = *s_case->GetTeeth()[i];
        EXPECT_EQ(teeth[i]->GetFDI(), planned.GetFDI());
        EXPECT_EQ(teeth[i]->GetID(), planned.GetID());
        EXPECT_EQ(teeth[i]->GetParent(), nullptr);
        EXPECT_EQ(teeth[i]->IsUpper(), planned.IsUpper());
        // The shift is added in floating point on both sides, so the positions are compared within
        // a tolerance. One vertex per tooth is checked.
        EXPECT_LT(
            teeth[i]->GetVertex(0).GetPos().DistanceToPoint(planned.GetVertex(0).GetPos() + shift),
            1e-9);
    }
}

TEST_F(ProcMonitorTest, DisabledMonitorListsNothing)
{
    mVModel model;
    std::vector<mVEntity*> listed;
    // Without a monitor the model adds no entities, and the call is still valid.
    model.GetProcEntities(listed);
    EXPECT_TRUE(listed.empty());
    ASSERT_TRUE(model.OpenMonitorFile(ModelPath()));
    const std::shared_ptr<mVProcMonitor>& monitor = model.GetProcMonitor();
    ASSERT_TRUE(monitor);
    EXPECT_FALSE(monitor->IsEnabled());
    // The list isn't cleared between the calls, so the check after them covers the monitor itself
    // and the route through the model.
    monitor->GetEntities(listed);
    model.GetProcEntities(listed);
    EXPECT_TRUE(listed.empty());
    const mVVertex& vertex = monitor->GetTeeth().front()->GetVertex(0);
    // The disabled state also hides the follow-up meshes from the vertex lookup: the same vertex
    // finds its tooth once the monitor is enabled.
    EXPECT_EQ(model.GetParentMesh(vertex), nullptr);

    monitor->SetEnabled(true);
    model.GetProcEntities(listed);
    // The 6 stands for the jaws: two as read, plus two copies that are listed twice, 2 + 2 * 2.
    EXPECT_EQ(listed.size(), s_case->GetTeeth().size() + 6 + s_case->GetGums().size());
    // A vertex of a follow-up tooth belongs to that tooth.
    EXPECT_EQ(model.GetParentMesh(vertex), monitor->GetTeeth().front());
}

TEST_F(ProcMonitorTest, WrongExtensionLeavesTheFileUntouched)
{
    ScratchDir dir;
    const std::string path = dir.File("followup.mvm");
    const std::string bytes = ReadAll(ModelPath());
    // The bytes are those of the model that opens in the other tests, so the refusal can come only
    // from the file name.
    WriteAll(path, bytes);
    mVModel model;
    EXPECT_FALSE(model.OpenMonitorFile(path));
    // The model has a monitor even after a refused open. It is bound to the model but holds no jaw
    // and no case data.
    ASSERT_TRUE(model.GetProcMonitor());
    EXPECT_EQ(model.GetProcMonitor()->GetModel(), &model);
    EXPECT_EQ(model.GetProcMonitor()->GetJaw(true), nullptr);
    EXPECT_TRUE(model.GetProcMonitor()->GetCaseInfo().GetCaseNo().empty());
    EXPECT_EQ(ReadAll(path), bytes);
}

TEST_F(ProcMonitorTest, StlPairGivesTwoInvisibleMonitorJaws)
{
    mVModel model;
    ASSERT_TRUE(model.OpenMonitorSTLFile(ScanPath(true), ScanPath(false)));
    mVProcMonitor& monitor = *model.GetProcMonitor();
    for (const bool upper : {true, false})
    {
        mVJaw* jaw = monitor.GetMonitorJaw(upper);
        ASSERT_NE(jaw, nullptr);
        // Unlike a model file, a scan pair gives one object per arch: the plain jaw and the
        // monitor jaw are the same, opaque and hidden.
        EXPECT_EQ(monitor.GetJaw(upper), jaw);
        EXPECT_EQ(jaw->IsUpper(), upper);
        EXPECT_FALSE(jaw->IsVisible());
        EXPECT_FALSE(jaw->IsAlpha());
        EXPECT_TRUE(jaw->GetFrame().IsValid());
        // The scan holds the jaw and its crowns.
        EXPECT_GT(jaw->GetFaceCount(), s_case->GetJaw(upper)->GetFaceCount());
    }
    // The crowns are part of the jaw's mesh here, so there are no separate tooth objects.
    EXPECT_TRUE(monitor.GetTeeth().empty());
}

struct BadScanCase
{
    // Also used as the test name suffix, so it must be unique and consist of letters, digits or
    // underscores.
    const char* name;
    // Chooses the arch that gets the bad file; the other one gets a good scan from the fixture.
    bool upperBad;
    // The bad file's bytes; null for a missing file.
    const char* bytes;
};

// GoogleTest finds this overload by the argument's type and prints the case's name in its messages
// instead of the raw bytes of the struct.
void PrintTo(const BadScanCase& c, std::ostream* os)
{
    *os << c.name;
}

class BadScanTest : public ProcMonitorTest, public testing::WithParamInterface<BadScanCase>
{
};

TEST_P(BadScanTest, UnreadableScanAddsNoJaw)
{
    ScratchDir dir;
    const std::string bad = dir.File("bad.stl");
    // For null bytes no file is written, so the path names a file that doesn't exist.
    if (GetParam().bytes != nullptr)
        WriteAll(bad, GetParam().bytes);
    mVModel model;
    const bool upperBad = GetParam().upperBad;
    // The pair is taken as a whole: when the lower scan is bad, the good upper one must not remain
    // in the monitor either.
    EXPECT_FALSE(model.OpenMonitorSTLFile(upperBad ? bad : ScanPath(true),
                                          upperBad ? ScanPath(false) : bad));
    mVProcMonitor& monitor = *model.GetProcMonitor();
    EXPECT_EQ(monitor.GetJaw(true), nullptr);
    EXPECT_EQ(monitor.GetJaw(false), nullptr);
    EXPECT_EQ(monitor.GetMonitorJaw(true), nullptr);
    EXPECT_EQ(monitor.GetMonitorJaw(false), nullptr);
}

// The cut file starts as text STL but stops inside the first facet's loop, before any vertex. The
// missing file is tried for both arches, since a good scan comes first in one order and second in
// the other.
INSTANTIATE_TEST_SUITE_P(
    Scans, BadScanTest,
    testing::Values(BadScanCase{"missingLower", false, nullptr},
                    BadScanCase{"cutLower", false, "solid x\n facet normal 0 0 1\n  outer loop\n"},
                    BadScanCase{"notStlLower", false, "plain text, no mesh"},
                    BadScanCase{"missingUpper", true, nullptr}),
    [](const testing::TestParamInfo<BadScanCase>& info) { return std::string(info.param.name); });

TEST(ProcMonitorRead, NegativeToothCountFailsAfterTheJaws)
{
    mVProcMonitor monitor;
    std::istringstream in(BodyWithToothCount(-1));
    EXPECT_FALSE(monitor.Read_V0(in, 0));
    // Jaws come before the teeth in the body, so the jaw and its copy are already in the monitor
    // when the count is rejected, and they stay there.
    ASSERT_NE(monitor.GetJaw(true), nullptr);
    ASSERT_NE(monitor.GetMonitorJaw(true), nullptr);
    EXPECT_TRUE(monitor.GetTeeth().empty());
    monitor.SetEnabled(true);
    std::vector<mVEntity*> listed;
    monitor.GetEntities(listed);
    // One jaw as read, its transparent copy, and that copy again at the end of the list.
    EXPECT_EQ(CountOf(listed, JAW_TYPE), 3u);
}

TEST(ProcMonitorRead, ToothCountBeyondTheStreamFails)
{
    mVProcMonitor monitor;
    // The count claims 2147483647 teeth while the stream holds none. Reading has to fail at the
    // first missing tooth, and no partly read tooth may be kept.
    std::istringstream in(BodyWithToothCount(0x7fffffff));
    EXPECT_FALSE(monitor.Read_V0(in, 0));
    EXPECT_TRUE(monitor.GetTeeth().empty());
    // The counterpart: with no teeth promised and one more zero value after the count, the same
    // body reads successfully, so the failures above come from the tooth count.
    std::istringstream empty(BodyWithToothCount(0) + Le<int32_t>(0));
    EXPECT_TRUE(mVProcMonitor().Read_V0(empty, 0));
}

TEST_F(ProcMonitorTest, FailedOpenReplacesTheMonitorAndKeepsWhatWasRead)
{
    ScratchDir dir;
    // The follow-up model cut in its teeth, with the length word patched so the frame checks.
    std::string image = ReadAll(ModelPath());
    // Keeps the first three quarters, so 1000 bytes would become 750. The jaws survive whole and
    // the cut falls among the teeth, as the checks below confirm.
    image.resize(image.size() * 3 / 4);
    // The first four bytes hold the total length. They are replaced by four others, so the image
    // size doesn't change again.
    image.replace(0, 4, Le(static_cast<int32_t>(image.size())));
    const std::string cut = dir.File("cut.mvd");
    WriteAll(cut, image);

    mVModel model;
    ASSERT_TRUE(model.OpenMonitorFile(ModelPath()));
    // A copy of the pointer, not a reference: it keeps the first monitor alive while the model
    // replaces its own. A reference would show the new monitor after the next open.
    const std::shared_ptr<mVProcMonitor> previous = model.GetProcMonitor();
    previous->SetEnabled(true);
    EXPECT_FALSE(model.OpenMonitorFile(cut));
    // A reference adds no share, so it doesn't disturb the use count checked at the end.
    const std::shared_ptr<mVProcMonitor>& current = model.GetProcMonitor();
    EXPECT_NE(current, previous);
    // The enabled state belongs to the monitor, not to the model: the first was enabled, its
    // replacement starts disabled.
    EXPECT_FALSE(current->IsEnabled());
    EXPECT_NE(current->GetMonitorJaw(true), nullptr);
    EXPECT_NE(current->GetMonitorJaw(false), nullptr);
    EXPECT_LT(current->GetTeeth().size(), previous->GetTeeth().size());
    // The model released its share of the previous monitor only.
    EXPECT_EQ(previous.use_count(), 1);
}

TEST_F(ProcMonitorTest, ModelReleasesItsShareWhenDestroyed)
{
    auto model = std::make_unique<mVModel>();
    ASSERT_TRUE(model->OpenMonitorFile(ModelPath()));
    // Takes a second share beside the model's. A count of 1 after the reset shows that the model
    // gave its share back.
    const std::shared_ptr<mVProcMonitor> held = model->GetProcMonitor();
    model.reset();
    EXPECT_EQ(held.use_count(), 1);
    // The monitor outlives the model and stays whole.
    EXPECT_EQ(held->GetTeeth().size(), s_case->GetTeeth().size());
}

TEST(ProcMonitorEntities, ListsByKindAndHidesEverything)
{
    mVProcMonitor monitor;
    EXPECT_FALSE(monitor.IsEnabled());
    auto jaw = std::make_unique<mVJaw>();
    auto tooth = std::make_unique<mVTooth>();
    auto gum = std::make_unique<mVGum>();
    test_common::FillBox(*jaw, mVPoint(), 2.0);
    test_common::FillBox(*tooth, mVPoint(5, 0, 0), 1.0);
    mVJaw* j = jaw.get();
    mVTooth* t = tooth.get();
    mVGum* g = gum.get();
    // Makes all three visible first, so the check after HideEntities sees a real change.
    for (mVMesh* m : std::initializer_list<mVMesh*>{j, t, g})
        m->SetVisible(true);
    // The monitor takes over the released objects; the plain pointers above remain for comparing.
    // They are added as gum, jaw, tooth, so that the order listed later can't be the order of
    // insertion.
    monitor.AddEntity(gum.release());
    monitor.AddEntity(jaw.release());
    monitor.AddEntity(tooth.release());
    monitor.AddEntity(t); // held already: ignored
    monitor.SetEnabled(true);
    std::vector<mVEntity*> listed;
    monitor.GetEntities(listed);
    // Teeth come first, then jaws, then gums. A jaw added by hand has no transparent copy, so it
    // is listed once.
    EXPECT_EQ(listed, (std::vector<mVEntity*>{t, j, g}));
    // The jaw's box spans -2 to 2 on all axes. The tooth, centred at x = 5 with half size 1,
    // reaches from 4 to 6 in x and stays inside in y and z. The empty gum adds nothing, so the
    // union runs from -2 to 6 in x.
    EXPECT_EQ(monitor.GetBox().GetMinPnt(), mVPoint(-2, -2, -2));
    EXPECT_EQ(monitor.GetBox().GetMaxPnt(), mVPoint(6, 2, 2));
    monitor.HideEntities();
    for (const mVEntity* e : listed)
        EXPECT_FALSE(e->IsVisible());
    monitor.SetRevisitStage("stage 3 of 12");
    monitor.SetRevisitPeriod("6 weeks");
    EXPECT_EQ(monitor.GetStage(), "stage 3 of 12");
    EXPECT_EQ(monitor.GetPeriod(), "6 weeks");
}
