// Printable jaw models of the sample case's production steps, read back from their files and
// checked with CGAL (closed, outward oriented, positive volume); the step texts and file
// names; the failures that leave no file.

#include "core/fabrication/mVProduceDentalCommand.h"

#include "../../common/MeshInvariants.h"
#include "../../common/MeshVolume.h"
#include "../../common/ParamNames.h"
#include "../../common/ScratchDir.h"
#include "../mesh/BooleanOracle.h"
#include "../mesh/CgalOracle.h"
#include "core/fabrication/mVProduceStep.h"
#include "core/mesh/mVMesh.h"
#include "core/mesh/mVReadWriteFile.h"
#include "core/model/mVAlignerStage.h"
#include "core/model/mVAttach.h"
#include "core/model/mVAttachGeo.h"
#include "core/model/mVAttachGeoFixed.h"
#include "core/model/mVModel.h"
#include "core/model/mVPlan.h"
#include "core/model/mVPlanMgr.h"
#include "core/model/mVTooth.h"
#include "core/model/mVToothStep.h"
#include "kit/mVCommonCache.h"
#include "tools/samplecase/mVSampleCase.h"
#include "tools/samplecase/mVSamplePlans.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

struct mVProduceDentalCommandPrivateAccess
{
    // Gives the tests the path that the command builds, without a run or a file.
    static std::string FileName(const mVProduceDentalCommand& c) { return c.GetSTLFileName(); }
};

namespace
{
// The sample case (light meshes) with its plans, built once for the suite; tests that change
// it put it back.
class ProduceDental : public ::testing::Test
{
protected:
    // Building the sample case once saves time but makes it shared state: a test that changes an
    // attachment must undo that before it returns, or later tests see the change.
    static void SetUpTestSuite()
    {
        // The label letters need the font the build copies beside the programs.
        mVCommonCache::GetInstance()->SetFontFile(MOLVEX_TEXT_FONT);
        s_model = mVSampleCase::Build(mVSampleCaseOptions()).release();
    }
    static void TearDownTestSuite()
    {
        delete s_model;
        s_model = nullptr;
        // The cache is one instance for the whole process, so the font is taken out again and does
        // not stay set for suites that run later.
        mVCommonCache::GetInstance()->SetFontFile("");
    }

    static mVPlanStage* Stage(const char* planId)
    {
        return s_model->GetPlanMgr().FindPlan(planId)->GetStage(0);
    }
    static mVPlanStage* Aligner() { return Stage(mVSamplePlans::AlignerPlanId); }

    std::string Folder() const { return m_dir.File("out"); }
    std::set<std::string> Written() const
    {
        std::set<std::string> names;
        // Folders are listed too, so a run that writes nothing still yields "out", which Run
        // creates.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(m_dir.File("")))
            names.insert(std::filesystem::relative(entry.path(), m_dir.File("")).string());
        return names;
    }

    // Runs the command into the export folder; the result stays in m_command.
    bool Run(mVPlanStage* stage, const mVProduceStep& step, const std::string& patient = "P7")
    {
        std::filesystem::create_directories(Folder());
        // Each call replaces the previous command. A test that compares two runs must therefore
        // take its counts, or a copy of the mesh, before calling Run again.
        m_command = std::make_unique<mVProduceDentalCommand>(stage, step);
        m_command->SetPatientNo(patient);
        m_command->SetExportDir(Folder());
        return m_command->Execute();
    }

    static mVModel* s_model;
    test_common::ScratchDir m_dir;
    std::unique_ptr<mVProduceDentalCommand> m_command;
};
mVModel* ProduceDental::s_model = nullptr;

struct ModelCase
{
    const char* name;
    bool upper;
    int step;
    mVProduceStep::StepType type;
    const char* file;
};

void PrintTo(const ModelCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds just the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from ProduceDental.
class ProducedModel : public ProduceDental, public ::testing::WithParamInterface<ModelCase>
{
};

TEST_P(ProducedModel, ReadsBackAsAClosedOutwardSolid)
{
    const ModelCase& c = GetParam();
    ASSERT_TRUE(Run(Aligner(), mVProduceStep(c.upper, c.step, c.type)));
    EXPECT_EQ(Written(), (std::set<std::string>{"out", std::string("out/") + c.file}));
    // The solid is checked as read back from the file, so faults made while writing would show as
    // well. The face count ties the file to the mesh in memory.
    const std::unique_ptr<mVMesh> back = mVReadWriteFile().ReadSTL(Folder() + "/" + c.file);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->GetFaceCount(), m_command->GetResultMesh()->GetFaceCount());
    EXPECT_TRUE(CgalIsClosed(*back));
    EXPECT_TRUE(CgalIsClosedOutward(*back));
    // The volume is signed by the winding, so a solid turned inside out would come out negative.
    EXPECT_GT(test_common::MeshVolume(*back), 0.0);
    EXPECT_TRUE(test_common::MeshInvariantsHold(*m_command->GetResultMesh()));
}

// The file name is the patient number, the jaw letter with the step number, and a letter for the
// type: upper jaw, step 12 with attachments gives "P7-U12-A.STL". The three rows cover both jaws
// and the three type letters.
INSTANTIATE_TEST_SUITE_P(
    SampleCase, ProducedModel,
    ::testing::Values(ModelCase{"UpperAttach", true, 12, mVProduceStep::StepAttach, "P7-U12-A.STL"},
                      ModelCase{"LowerPlain", false, 3, mVProduceStep::StepPlain, "P7-L3-R.STL"},
                      ModelCase{"UpperTransition", true, 5, mVProduceStep::StepTransition,
                                "P7-U5-T.STL"}),
    test_common::ByName());

// The distance from p to the nearest vertex of the mesh.
double NearestDistance(const mVMesh& mesh, const mVPoint& p)
{
    double distance = 0.0;
    mesh.NearestVxtId(p, distance);
    return distance;
}

TEST_F(ProduceDental, TransitionShowsTheTeethOfTheStepBefore)
{
    // Type 0 at step 5 places every crown as the tooth steps at step 4 do.
    ASSERT_TRUE(Run(Aligner(), mVProduceStep(true, 5, mVProduceStep::StepTransition)));
    // This reference belongs to the command of the last Run, so no other Run may follow while it
    // is in use.
    const mVMesh& model = *m_command->GetResultMesh();
    int moved = 0;
    for (mVTooth* tooth : s_model->GetTeeth())
    {
        if (!tooth->IsUpper())
            continue;
        const mVPoint tip = tooth->GetVertex(0).GetPos();
        // Vertex 0 of the tooth is placed by the transforms of both steps. The model must have a
        // vertex at the step 4 position.
        const mVPoint at4 = Aligner()->GetToothStep(tooth, 4, true)->GetTransform() * tip;
        const mVPoint at5 = Aligner()->GetToothStep(tooth, 5, true)->GetTransform() * tip;
        EXPECT_LT(NearestDistance(model, at4), 1e-9) << tooth->GetFDI();
        // A tooth that hardly moves between the steps cannot tell them apart, so the step 5
        // position must be absent from the model just for teeth that travel more than 1e-3.
        if ((at5 - at4).Magnitude() > 1e-3)
        {
            ++moved;
            EXPECT_GT(NearestDistance(model, at5), 1e-6) << tooth->GetFDI();
        }
    }
    // Without at least one moving tooth the check for the absent position would never have run and
    // the test would pass without proving anything.
    EXPECT_GT(moved, 0);
}

TEST_F(ProduceDental, AttachmentsJoinOnlyTheTypesThatTakeThem)
{
    // Both runs print the same step text on the label, "U12-R", so a difference in face count
    // comes from the attachments and not from the letters.
    ASSERT_TRUE(Run(Aligner(), mVProduceStep(true, 12, mVProduceStep::StepPlain)));
    const int plain = m_command->GetResultMesh()->GetFaceCount();
    ASSERT_TRUE(Run(Aligner(), mVProduceStep(true, 12, mVProduceStep::StepPlainAttach)));
    const int withAttachments = m_command->GetResultMesh()->GetFaceCount();
    const auto* stage = dynamic_cast<const mVAlignerStage*>(Aligner());
    ASSERT_NE(stage, nullptr);
    // Adds up the faces of the shapes on the upper teeth at step 12. Shapes appended as separate
    // shells keep their triangles, so the model must grow by exactly this number.
    int attachFaces = 0;
    for (mVTooth* tooth : s_model->GetTeeth())
        if (tooth->IsUpper())
            for (const mVAttach* a : stage->GetToothAttachs(tooth, 12))
                attachFaces += a->GetAttachGeo()->GetFaceCount();
    // With no attachment at this step, the comparison below would hold even if the command ignored
    // attachments altogether.
    ASSERT_GT(attachFaces, 0);
    // The sample shapes are fixed ones (type 0): added as shells of their own.
    EXPECT_EQ(withAttachments, plain + attachFaces);

    // A bracket stage carries no attachments whatever the type (types 2 and 3 share their
    // label text).
    mVPlanStage* brackets = Stage(mVSamplePlans::BracketPlanId);
    ASSERT_TRUE(Run(brackets, mVProduceStep(true, 3, mVProduceStep::StepPlain)));
    const int bracketPlain = m_command->GetResultMesh()->GetFaceCount();
    ASSERT_TRUE(Run(brackets, mVProduceStep(true, 3, mVProduceStep::StepPlainAttach)));
    EXPECT_EQ(m_command->GetResultMesh()->GetFaceCount(), bracketPlain);
}

// Every upper attachment alive at step 12 takes, for the run, a box of the given shape type
// sunk half its height into its crown; type 1 is joined like the fixed shapes, type 2 is left
// out and type 3 is cut out of the model. Label and plate come out as on the model without
// attachments: the same text, and the same plate below the crowns.
struct ShapeTypeCase
{
    const char* name;
    AttachType type;
};

void PrintTo(const ShapeTypeCase& c, std::ostream* os)
{
    *os << c.name;
}

// The smallest coordinates over the mesh's vertices, axis by axis.
mVPoint Lowest(const mVMesh& mesh)
{
    // The mesh must have at least one vertex. The minimum is taken on each axis separately, so the
    // result is a corner of the bounding box and need not be a vertex.
    mVPoint low = mesh.GetVertex(0).GetPos();
    for (int32_t v = 1; v < mesh.GetVertexCount(); ++v)
        for (int axis = 0; axis < 3; ++axis)
            low[axis] = std::min(low[axis], mesh.GetVertex(v).GetPos()[axis]);
    return low;
}

class AttachShapeType : public ProduceDental, public ::testing::WithParamInterface<ShapeTypeCase>
{
};

TEST_P(AttachShapeType, JoinsLeavesOutOrCutsTheShape)
{
    auto* stage = dynamic_cast<mVAlignerStage*>(Aligner());
    ASSERT_NE(stage, nullptr);
    ASSERT_TRUE(Run(Aligner(), mVProduceStep(true, 12, mVProduceStep::StepPlain)));
    // A copy is needed because the next Run replaces m_command, and the comparisons below still
    // use the model without attachments.
    const mVMesh plain(*m_command->GetResultMesh());

    // Remembers each attachment's own shape, so the shared model can be put back after the run.
    std::vector<std::pair<mVAttach*, mVAttachGeo*>> kept;
    // Owns the replacement boxes. The attachments hold raw pointers to them, so they must stay
    // alive until the old shapes are set again.
    std::vector<std::unique_ptr<mVAttachGeoFixed>> sunk;
    mVMesh tool;
    double toolVolume = 0.0;
    for (mVTooth* tooth : s_model->GetTeeth())
    {
        if (!tooth->IsUpper())
            continue;
        for (mVAttach* attach : stage->GetToothAttachs(tooth, 12))
        {
            auto box = std::make_unique<mVAttachGeoFixed>();
            // The box starts as a copy of the attachment's shape, so sinking it does not touch the
            // original.
            box->CopyGeometry(*attach->GetAttachGeo());
            // The bounds are worked out before the height is read from them two steps later.
            box->CalculateBox();
            mVMatrix down(4, 4);
            down.SetIdentity();
            // Entry [2][3] is the shift along z. A shape reaching from z = 0 to z = 2 has height 2
            // and moves by -1, so half of it ends up below its old base.
            down[2][3] = -0.5 * (box->GetBox().GetMaxPnt()[2] - box->GetBox().GetMinPnt()[2]);
            box->Transform(down);
            box->SetType(GetParam().type);
            mVMesh placed;
            placed.CopyGeometry(*box);
            // The product applies from right to left: first the attachment's place on the tooth,
            // then the tooth's position at step 12. This gives the test its own version of the
            // tool in model coordinates.
            placed.Transform(stage->GetToothStep(tooth, 12, true)->GetTransform() *
                             attach->GetTransform());
            // Each shape's volume is added separately, so the sum is right for shells that are
            // appended and not united.
            toolVolume += test_common::MeshVolume(placed);
            std::map<int32_t, int32_t> none;
            tool.MergeMesh(&placed, none);
            // The old shape must be noted before SetAttachGeo replaces it, otherwise there is
            // nothing left to restore.
            kept.emplace_back(attach, attach->GetAttachGeo());
            attach->SetAttachGeo(box.get());
            sunk.push_back(std::move(box));
        }
    }
    ASSERT_FALSE(kept.empty());
    // The outcome is stored and asserted after the shapes are back. A failing ASSERT here would
    // leave the function at once, with the shared attachments pointing at boxes that are about to
    // be destroyed.
    const bool ok = Run(Aligner(), mVProduceStep(true, 12, mVProduceStep::StepPlainAttach));
    for (const auto& [attach, shape] : kept)
        attach->SetAttachGeo(shape);
    ASSERT_TRUE(ok);
    const mVMesh& model = *m_command->GetResultMesh();

    const double volume = test_common::MeshVolume(model);
    const double plainVolume = test_common::MeshVolume(plain);
    switch (GetParam().type)
    {
    case AttachCutIndication:
        // Joined shapes are appended as they are: the face counts add up, and so do the volumes,
        // even where a box overlaps its crown.
        EXPECT_EQ(model.GetFaceCount(), plain.GetFaceCount() + tool.GetFaceCount());
        EXPECT_NEAR(volume, plainVolume + toolVolume, 1e-6 * plainVolume);
        break;
    case AttachPressureArea:
    {
        double expected = 0.0;
        // CGAL works out the remaining volume from the plain model and the merged tool,
        // independently of the command's own cut.
        ASSERT_TRUE(CgalBooleanVolume(plain, tool, 1, expected));
        // Makes sure that the cut matters: at least a tenth of the tool's volume has to lie inside
        // the model, or a command that cut nothing could pass the next check.
        ASSERT_LT(expected, plainVolume - 0.1 * toolVolume);
        EXPECT_NEAR(volume, expected, 1e-3 * toolVolume);
        EXPECT_TRUE(CgalIsClosedOutward(model));
        break;
    }
    default:
        EXPECT_EQ(model.GetFaceCount(), plain.GetFaceCount());
        // Exact equality is intended, since a shape that is left out must not alter the model at
        // all.
        EXPECT_EQ(volume, plainVolume);
        break;
    }
    // The label plate is the lowest part of the model: the attachments change nothing there.
    EXPECT_LT(Lowest(model).DistanceToPoint(Lowest(plain)), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Types, AttachShapeType,
                         ::testing::Values(ShapeTypeCase{"CutIndicationJoined",
                                                         AttachCutIndication},
                                           ShapeTypeCase{"TypeTwoLeftOut", AttachType(2)},
                                           ShapeTypeCase{"PressureAreaCut", AttachPressureArea}),
                         test_common::ByName());

TEST_F(ProduceDental, TheLabelCarriesThePatientNumber)
{
    // The label is the only part that depends on the patient number.
    ASSERT_TRUE(Run(Aligner(), mVProduceStep(false, 3, mVProduceStep::StepPlain), ""));
    const int stepOnly = m_command->GetResultMesh()->GetFaceCount();
    ASSERT_TRUE(Run(Aligner(), mVProduceStep(false, 3, mVProduceStep::StepPlain), "88"));
    EXPECT_GT(m_command->GetResultMesh()->GetFaceCount(), stepOnly);
    // The first run's file is named with nothing before the dash. The second run writes under
    // another name and leaves it in place.
    EXPECT_TRUE(std::filesystem::exists(Folder() + "/-L3-R.STL"));
}

TEST_F(ProduceDental, APatientNumberCannotLeaveTheExportFolder)
{
    // The slash becomes an underscore, so "../x" is part of a plain file name inside "out" and
    // does not climb to the parent folder.
    ASSERT_TRUE(Run(Aligner(), mVProduceStep(true, 12, mVProduceStep::StepPlain), "../x"));
    EXPECT_EQ(Written(), (std::set<std::string>{"out", "out/.._x-U12-R.STL"}));
}

TEST_F(ProduceDental, FailuresLeaveNoFile)
{
    // No tooth step before step 0.
    EXPECT_FALSE(Run(Aligner(), mVProduceStep(true, 0, mVProduceStep::StepTransition)));
    // The failure comes before a model exists, unlike the missing shape and the unwritable folder
    // below, where the built mesh remains available.
    EXPECT_EQ(m_command->GetResultMesh(), nullptr);
    // A step beyond the stage.
    EXPECT_FALSE(Run(Aligner(), mVProduceStep(true, 1000, mVProduceStep::StepAttach)));
    // An unknown type.
    EXPECT_FALSE(Run(Aligner(), mVProduceStep(true, 3, static_cast<mVProduceStep::StepType>(7))));
    // A stage outside any plan.
    mVAlignerStage orphan;
    EXPECT_FALSE(Run(&orphan, mVProduceStep(true, 0, mVProduceStep::StepAttach)));
    EXPECT_EQ(Written(), std::set<std::string>{"out"});
}

TEST_F(ProduceDental, AnAttachmentWithoutShapeFailsWithTheModelBuilt)
{
    auto* stage = dynamic_cast<mVAlignerStage*>(Aligner());
    mVAttach* attach = nullptr;
    // Takes the first attachment found on an upper tooth at step 12; the null check in the
    // condition keeps later teeth from replacing it.
    for (mVTooth* tooth : s_model->GetTeeth())
        if (tooth->IsUpper() && attach == nullptr && !stage->GetToothAttachs(tooth, 12).empty())
            attach = stage->GetToothAttachs(tooth, 12).front();
    ASSERT_NE(attach, nullptr);
    mVAttachGeo* shape = attach->GetAttachGeo();
    attach->SetAttachGeo(nullptr);
    const bool ok = Run(Aligner(), mVProduceStep(true, 12, mVProduceStep::StepAttach));
    // The shape is put back before anything is asserted about the run, so a failure cannot leave
    // the shared model with a missing shape.
    attach->SetAttachGeo(shape);
    EXPECT_FALSE(ok);
    // The model built up to that point stays readable, but the failed run must not have written a
    // file.
    EXPECT_NE(m_command->GetResultMesh(), nullptr);
    EXPECT_EQ(Written(), std::set<std::string>{"out"});
}

TEST_F(ProduceDental, AnUnwritableFolderIsAFailure)
{
    // Built by hand because Run would create the export folder and direct the command to it.
    mVProduceDentalCommand command(Aligner(), mVProduceStep(true, 12, mVProduceStep::StepPlain));
    command.SetExportDir(m_dir.File("missing"));
    EXPECT_FALSE(command.Execute());
    // Saving comes last, so the finished model is still there when the file cannot be written.
    EXPECT_NE(command.GetResultMesh(), nullptr);
}

TEST_F(ProduceDental, ACopyTakesTheSettingsButNotTheModel)
{
    ASSERT_TRUE(Run(Aligner(), mVProduceStep(false, 3, mVProduceStep::StepPlain)));
    const mVProduceDentalCommand copy(*m_command);
    EXPECT_EQ(copy.GetResultMesh(), nullptr);
    EXPECT_EQ(mVProduceDentalCommandPrivateAccess::FileName(copy), Folder() + "/P7-L3-R.STL");
    // Starts with a null stage and the default step, whose text is "U0-A"; the "L3-R" in the path
    // below shows that the step was assigned too.
    mVProduceDentalCommand assigned(nullptr, mVProduceStep());
    assigned = *m_command;
    EXPECT_EQ(assigned.GetResultMesh(), nullptr);
    EXPECT_EQ(mVProduceDentalCommandPrivateAccess::FileName(assigned), Folder() + "/P7-L3-R.STL");
}

struct StepCase
{
    const char* name;
    mVProduceStep step;
    const char* text;
    // The step whose tooth positions the model shows, which differs from the printed step for
    // transitions.
    int relyStep;
};

void PrintTo(const StepCase& c, std::ostream* os)
{
    *os << c.name;
}

class StepText : public ::testing::TestWithParam<StepCase>
{
};

TEST_P(StepText, GivesTheTextAndTheStepOfTheTeeth)
{
    EXPECT_EQ(GetParam().step.ToString(), GetParam().text);
    // A transition relies on the step before its own, so step 3 gives 2; the other types in the
    // table return their own step.
    EXPECT_EQ(GetParam().step.GetRelyToothStep(), GetParam().relyStep);
}

// The text joins jaw letter, step number and type letter. A negative step is neither rejected nor
// clamped, giving "U-2-A", and an unknown type ends in a question mark. StepPlain and
// StepPlainAttach both end in R, so their texts, and with them their file names, are the same for
// one jaw and step.
INSTANTIATE_TEST_SUITE_P(
    Steps, StepText,
    ::testing::Values(
        StepCase{"Default", mVProduceStep(), "U0-A", 0},
        StepCase{"Upper12Attach", {true, 12, mVProduceStep::StepAttach}, "U12-A", 12},
        StepCase{"Lower3Transition", {false, 3, mVProduceStep::StepTransition}, "L3-T", 2},
        StepCase{"Lower3Plain", {false, 3, mVProduceStep::StepPlain}, "L3-R", 3},
        StepCase{"Upper5PlainAttach", {true, 5, mVProduceStep::StepPlainAttach}, "U5-R", 5},
        StepCase{"NegativeStep", {true, -2, mVProduceStep::StepAttach}, "U-2-A", -2},
        StepCase{"UnknownType", {true, 1, static_cast<mVProduceStep::StepType>(9)}, "U1-?", 1}),
    test_common::ByName());

struct NameCase
{
    const char* name;
    const char* folder;
    // A std::string rather than a character pointer, because one case contains a NUL that would
    // end a C string early.
    std::string patient;
    mVProduceStep step;
    const char* path;
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << c.name;
}

class FileName : public ::testing::TestWithParam<NameCase>
{
};

TEST_P(FileName, JoinsFolderPatientAndStep)
{
    // The stage may be null here: the name is made from the folder, patient number and step alone.
    mVProduceDentalCommand command(nullptr, GetParam().step);
    command.SetExportDir(GetParam().folder);
    command.SetPatientNo(GetParam().patient);
    EXPECT_EQ(mVProduceDentalCommandPrivateAccess::FileName(command), GetParam().path);
}

// Slash, backslash, line feed, tab and NUL each turn into one underscore, while dots stay, so
// "../x" becomes ".._x". The NUL case passes its length of 3, without which the text would stop
// after "a". The long number must come through whole, which rules out a name cut to a fixed
// length.
INSTANTIATE_TEST_SUITE_P(
    Names, FileName,
    ::testing::Values(
        NameCase{"Example",
                 "out",
                 "A1024",
                 {true, 12, mVProduceStep::StepAttach},
                 "out/A1024-U12-A.STL"},
        NameCase{"EmptyPatient", "out", "", {false, 3, mVProduceStep::StepPlain}, "out/-L3-R.STL"},
        NameCase{"Transition",
                 "out",
                 "A1024",
                 {true, 5, mVProduceStep::StepTransition},
                 "out/A1024-U5-T.STL"},
        NameCase{"ParentFolder",
                 "out",
                 "../x",
                 {true, 1, mVProduceStep::StepAttach},
                 "out/.._x-U1-A.STL"},
        NameCase{
            "BackSlash", "out", "a\\b", {true, 1, mVProduceStep::StepAttach}, "out/a_b-U1-A.STL"},
        NameCase{"ControlCharacters",
                 "out",
                 "a\nb\tc",
                 {true, 1, mVProduceStep::StepAttach},
                 "out/a_b_c-U1-A.STL"},
        NameCase{"EmbeddedNul",
                 "out",
                 std::string("a\0b", 3),
                 {true, 1, mVProduceStep::StepAttach},
                 "out/a_b-U1-A.STL"},
        NameCase{
            "LongNumber",
            "o",
            "0123456789012345678901234567890123456789012345678901234567890123456789",
            {true, 1, mVProduceStep::StepAttach},
            "o/0123456789012345678901234567890123456789012345678901234567890123456789-U1-A.STL"}),
    test_common::ByName());
} // namespace
