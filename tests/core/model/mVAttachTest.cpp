// Attachments on teeth: steps, colours, frames, mark planes and their plan records.

#include "core/model/mVAttach.h"

#include "ApplianceTestUtil.h"
#include "common/Transforms.h"
#include "core/model/mVAttachGeoFree.h"
#include "core/model/mVAttachGeoKit.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"

#include <gtest/gtest.h>
#include <sstream>

using appliance_test::MakeFixed;

namespace
{
using test_common::Translation;

// A model with tooth 16 and a library holding shape "L1".
class AttachRecordTest : public ::testing::Test
{
protected:
    // The library must hold "L1" before a record is read, because reading an attachment looks its
    // shape up by id at that moment. The tooth gets its FDI number and mesh before it joins the
    // model.
    void SetUp() override
    {
        mVAttachGeoKit::GetInstance()->Clear();
        // A fatal failure here leaves SetUp at once, and the test body is then skipped, so no test
        // runs with a null tooth.
        ASSERT_TRUE(mVAttachGeoKit::GetInstance()->LoadString(LibraryFile()));
        m_tooth = new mVTooth;
        m_tooth->SetFDI(16);
        test_common::AddDisk(*m_tooth, 6, 0.0);
        m_model.AddEntity(m_tooth);
    }
    void TearDown() override { mVAttachGeoKit::GetInstance()->Clear(); }

    // SaveAtt writes to a path only, so the shape takes a detour through a scratch file to become
    // bytes. EXPECT is used because an ASSERT cannot stand in a function that returns a value.
    static std::string LibraryFile()
    {
        model_test::ScratchDir dir;
        EXPECT_TRUE(MakeFixed("L1").SaveAtt(dir.File("l1.mva")));
        return model_test::ReadAll(dir.File("l1.mva"));
    }

    // Comparing two of these strings checks all stored fields at once, including those a test does
    // not name.
    std::string Record(const mVAttach& attach) const
    {
        std::ostringstream out;
        attach.Write(out, 0x502);
        return out.str();
    }

    // Each test gets its own fixture object and so a fresh model. The tooth pointer is usable as
    // long as this model lives.
    mVModel m_model;
    mVTooth* m_tooth = nullptr;
};
} // namespace

TEST(mVAttach, StepsScalesAndColours)
{
    mVAttach attach;
    EXPECT_TRUE(attach.IsShadowEntity());
    EXPECT_EQ(attach.GetObjectType(), ATTACHMENT_TYPE);
    EXPECT_TRUE(attach.GetTransform().IsIdentity());
    attach.SetStartStep(3);
    attach.SetStopStep(7);
    // Both ends belong to the range: with start 3 and stop 7, steps 3 and 7 are inside while 2 and
    // 8 are outside.
    for (const auto& c : {std::pair<int, bool>{2, false}, {3, true}, {7, true}, {8, false}})
    {
        EXPECT_EQ(attach.IsContain(c.first), c.second) << c.first;
        EXPECT_EQ(attach.IsAlive(c.first), c.second) << c.first;
    }
    // The first argument picks the end that sits on that step, the second is where it goes: the
    // stop moves from 7 to 9.
    attach.MoveStartStopStep(7, 9);
    EXPECT_EQ(attach.GetStopStep(), 9);
    // Step 5 lies within 3..9 but is neither end, so nothing moves.
    attach.MoveStartStopStep(5, 1);
    EXPECT_EQ(attach.GetStartStep(), 3);
    attach.SetStopStep(3);
    attach.MoveStartStopStep(3, 4); // both ends: only the start moves
    EXPECT_EQ(attach.GetStartStep(), 4);
    EXPECT_EQ(attach.GetStopStep(), 3);

    // A translation with 2.0 on the diagonal. The scale matrix must keep the three 2.0 values and
    // drop the shift, so [0][3] is 0 and not 1, with 1 left in the last corner.
    mVMatrix scaled = Translation(1, 2, 3);
    for (int i = 0; i < 3; ++i)
        scaled[i][i] = 2.0;
    attach.SetTransform(scaled);
    const mVMatrix s = attach.GetScaleMatrix();
    EXPECT_DOUBLE_EQ(s[0][0], 2.0);
    EXPECT_DOUBLE_EQ(s[2][2], 2.0);
    EXPECT_DOUBLE_EQ(s[3][3], 1.0);
    EXPECT_DOUBLE_EQ(s[0][3], 0.0);

    struct Case
    {
        bool free;
        AttachType type;
        mVColor colour;
    };
    // The first two cases share a type and differ in colour, so being free is decided before the
    // type is looked at. The type matters among the free shapes only.
    for (const Case& c : {Case{false, AttachPressureArea, mVColor(222, 112, 112, 255)},
                          Case{true, AttachPressureArea, mVColor(40, 222, 40, 255)},
                          Case{true, AttachCutIndication, mVColor(192, 192, 192, 255)}})
    {
        mVAttachGeoFree free("f", c.type);
        // The attachment keeps a plain pointer to its shape, so both shapes are declared before it
        // and outlive it within the round.
        mVAttachGeoFixed fixed = MakeFixed("x");
        fixed.SetType(c.type);
        mVAttach a;
        // The cast gives both branches of the choice the common base pointer type.
        a.SetAttachGeo(c.free ? static_cast<mVAttachGeo*>(&free) : &fixed);
        const mVColor got = a.GetColor();
        EXPECT_EQ(got.GetR(), c.colour.GetR());
        EXPECT_EQ(got.GetG(), c.colour.GetG());
        EXPECT_EQ(got.GetB(), c.colour.GetB());
        EXPECT_EQ(got.GetA(), 255);
    }
}

TEST(mVAttach, FrameAndBoxFollowTheShape)
{
    mVAttachGeoFixed shape = MakeFixed("x", "m", 2.0);
    shape.SetFrame(mVFrame(mVPoint(0, 0, 1), mVVector(1, 0, 0), mVVector(0, 1, 0)));
    mVAttach attach;
    attach.SetAttachGeo(&shape);
    // The box comes from the vertices, at height 2, and not from the frame, whose origin is at z =
    // 1.
    case_test::ExpectNear(attach.GetBox().GetMaxPnt(), mVPoint(1, 1, 2), 0.0);
    attach.SetTransform(Translation(5, 0, 0));
    // The shape's frame is passed through the attachment's transform: (0, 0, 1) moved by (5, 0, 0)
    // gives (5, 0, 1).
    case_test::ExpectNear(attach.GetFrame().GetOrigin(), mVPoint(5, 0, 1), 1e-12);
    EXPECT_EQ(attach.GetAttachId(), "x");

    // A copy is a new entity with its own id, but it points to the same shape. A shape handed in
    // by the caller must therefore outlive the copies too.
    const mVAttach copy(attach);
    EXPECT_NE(copy.GetID(), attach.GetID());
    EXPECT_TRUE(copy.IsShadowEntity());
    EXPECT_EQ(copy.GetAttachGeo(), &shape);
    EXPECT_FALSE(copy.IsGeoInitiated());
}

TEST(mVAttach, MarkPlaneOfABoxShape)
{
    // A 2 x 2 x 2 box centred on the frame origin: its top is z = 1, so the mark plane
    // 1.0 below it is the square section z = 0.
    const double extents[3] = {2, 2, 2};
    const auto box = mVMesh::CreateBoxMesh(mVFrame::World(), extents);
    mVAttachGeoFixed shape;
    shape.CopyGeometry(*box);
    shape.SetFrame(mVFrame::World());
    mVAttach attach;
    std::vector<mVPoint> out{mVPoint(9, 9, 9)};
    // Without a shape there is nothing to cut: the call fails and leaves the caller's vector as it
    // was.
    EXPECT_FALSE(attach.GetMarkPlane(out, Translation(0, 0, 0)));
    EXPECT_EQ(out.size(), 1u);

    attach.SetAttachGeo(&shape);
    attach.SetTransform(Translation(5, 0, 0));
    // The section z = 0 is moved by the attachment to x = 5 and then by the argument to z = 10, so
    // its points lie at x = 5 ± 1, y = ± 1, z = 10.
    ASSERT_TRUE(attach.GetMarkPlane(out, Translation(0, 0, 10)));
    // The marker point plus at least four corners. Only a lower bound is asked, since the section
    // may also cross edges inside a side of the box.
    ASSERT_GE(out.size(), 5u);
    case_test::ExpectNear(out[0], mVPoint(9, 9, 9), 0.0); // appended, not cleared
    for (size_t i = 1; i < out.size(); ++i)
    {
        EXPECT_NEAR(out[i][2], 10.0, 1e-9);
        const double dx = std::fabs(out[i][0] - 5.0);
        const double dy = std::fabs(out[i][1]);
        // The larger of the two distances is 1 exactly on the outline of a square with half side
        // 1: a point at dx = 1, dy = 0.3 passes, one at 0.5, 0.5 does not.
        EXPECT_NEAR(std::max(dx, dy), 1.0, 1e-9) << i;
    }

    // The offset counts from the frame origin, not from the top, so 0.5 gives z = 0.5. This call
    // replaces the contents: the old points at z = 9 and z = 10 would fail the loop.
    ASSERT_TRUE(attach.GetMarkPlaneByOffsetOrigin(out, Translation(0, 0, 0), 0.5));
    ASSERT_GE(out.size(), 4u);
    for (const mVPoint& p : out)
        EXPECT_NEAR(p[2], 0.5, 1e-9);
    // 3.0 is above the top at z = 1, so the plane misses the box. The vector is emptied on this
    // failure, unlike in GetMarkPlane without a shape.
    EXPECT_FALSE(attach.GetMarkPlaneByOffsetOrigin(out, Translation(0, 0, 0), 3.0));
    EXPECT_TRUE(out.empty());
}

TEST_F(AttachRecordTest, LibraryShapeRoundTrip)
{
    mVAttach attach;
    // A library shape is stored by its id alone, so reading back must end at the very same library
    // object.
    attach.SetAttachGeo(mVAttachGeoKit::GetInstance()->Find("L1"));
    attach.SetTooth(m_tooth);
    attach.SetTransform(Translation(1, 2, 3));
    attach.SetStartStep(2);
    attach.SetStopStep(5);
    attach.SetScale(1, 1.5);
    const std::string bytes = Record(attach);

    mVAttach back;
    std::istringstream in(bytes);
    ASSERT_TRUE(back.Read(in, 0x502, &m_model));
    EXPECT_EQ(back.GetID(), attach.GetID()); // the stored id is kept
    EXPECT_EQ(back.GetAttachGeo(), mVAttachGeoKit::GetInstance()->Find("L1"));
    EXPECT_EQ(back.GetTooth(), m_tooth);
    // Row 1, column 3 holds the Y part of the shift (1, 2, 3).
    EXPECT_DOUBLE_EQ(back.GetTransform()[1][3], 2.0);
    EXPECT_EQ(back.GetStartStep(), 2);
    EXPECT_EQ(back.GetStopStep(), 5);
    EXPECT_DOUBLE_EQ(back.GetScale(1), 1.5);
    EXPECT_EQ(Record(back), bytes);

    // A library without the id: no shape, but the id is written back unchanged.
    mVAttachGeoKit::GetInstance()->Clear();
    mVAttach orphan;
    std::istringstream again(bytes);
    ASSERT_TRUE(orphan.Read(again, 0x502, &m_model));
    // An unknown id does not fail the read, so a plan opened without its library keeps its steps,
    // placement and id.
    EXPECT_EQ(orphan.GetAttachGeo(), nullptr);
    EXPECT_EQ(orphan.GetAttachId(), "L1");
    EXPECT_EQ(Record(orphan), bytes);
    EXPECT_EQ(orphan.GetFrame().GetOrigin()[0], 1.0); // no shape: the world frame, placed
}

TEST_F(AttachRecordTest, FreeShapeIsSharedByCopies)
{
    mVAttachGeoFree free("压力区", AttachPressureArea);
    test_common::BuildSquare(free);
    free.SetTooth(m_tooth);
    mVAttach attach;
    attach.SetAttachGeo(&free);
    attach.SetTooth(m_tooth);
    // The library holds "L1" only, so the free shape can come back from nowhere but the record
    // itself, geometry included.
    const std::string bytes = Record(attach);

    // Held on the heap so that it can be destroyed halfway through, before the copy is used.
    auto read = std::make_unique<mVAttach>();
    std::istringstream in(bytes);
    ASSERT_TRUE(read->Read(in, 0x502, &m_model));
    ASSERT_NE(read->GetAttachGeo(), nullptr);
    // This check must come before the static_cast below, which does not test the type itself.
    ASSERT_TRUE(read->GetAttachGeo()->IsFree());
    EXPECT_EQ(static_cast<mVAttachGeoFree*>(read->GetAttachGeo())->GetTooth(), m_tooth);
    EXPECT_EQ(Record(*read), bytes);

    // The copy outlives the attachment it came from and still reaches the shape.
    const mVAttach copy(*read);
    // The shape that Read created belongs to the attachment and its copies together; were it freed
    // with the first one, the lines below would use a dead pointer.
    read.reset();
    ASSERT_NE(copy.GetAttachGeo(), nullptr);
    EXPECT_EQ(copy.GetAttachGeo()->GetMenuName(), "压力区");
    EXPECT_EQ(copy.GetColor().GetG(), 222);
}

TEST_F(AttachRecordTest, RefusesOtherTransformsAndHostileBytes)
{
    mVAttach attach;
    attach.SetAttachGeo(mVAttachGeoKit::GetInstance()->Find("L1"));
    attach.SetTooth(m_tooth);
    attach.SetStartStep(1);
    // Accepted when set, although a placement is 4x4. The size is dealt with in writing, not here.
    attach.SetTransform(mVMatrix(3, 3));
    // A placement of another shape is written as the identity, which reads back.
    const std::string bytes = Record(attach);
    mVAttach back;
    std::istringstream in(bytes);
    ASSERT_TRUE(back.Read(in, 0, &m_model));
    EXPECT_TRUE(back.GetTransform().IsIdentity());

    // A 3x3 transform in the file is refused, the attachment unchanged.
    std::ostringstream out;
    // The qualified call writes the entity part only. The rest is put together by hand because the
    // attachment's own Write would turn the 3x3 matrix into the identity.
    attach.mVEntity::Write(out, 0);
    out << std::string(1, '\0') << model_test::Le<int32_t>(2) << "L1"
        << model_test::Le<int32_t>(16);
    mVMatrix(3, 3).Write(out);
    // The remaining fields are complete and plausible, so the matrix shape is the only reason for
    // the refusal.
    out << model_test::Le<int32_t>(0) << model_test::Le<int32_t>(0) << model_test::Le<double>(1)
        << model_test::Le<double>(1) << model_test::Le<double>(1);
    std::istringstream bad(out.str());
    mVAttach target;
    EXPECT_FALSE(target.Read(bad, 0, &m_model));
    EXPECT_TRUE(bad.fail());
    // -1 is the start step of an attachment that was never given one.
    EXPECT_EQ(target.GetStartStep(), -1);

    model_test::SweepHostile(bytes,
                             [&](std::istream& s)
                             {
                                 mVAttach a;
                                 return a.Read(s, 0, &m_model);
                             });
    // A free shape puts a mesh into the record and so sends Read along another path than a library
    // id, which is why the sweep runs a second time.
    mVAttachGeoFree free("f", AttachCutIndication);
    test_common::BuildSquare(free);
    attach.SetAttachGeo(&free);
    model_test::SweepHostile(Record(attach),
                             [&](std::istream& s)
                             {
                                 mVAttach a;
                                 return a.Read(s, 0, &m_model);
                             });
}

TEST(mVAttach, ModelListsAttachmentsWithoutOwningThem)
{
    mVModel model;
    mVAttach attach;
    mVAttachGeoFixed shape = MakeFixed("x");
    attach.SetAttachGeo(&shape);
    model.AddEntity(&attach);
    ASSERT_EQ(model.GetAttaches().size(), 1u);
    std::vector<mVEntity*> shadow;
    model.GetShadowEntity(shadow);
    EXPECT_EQ(shadow, (std::vector<mVEntity*>{&attach}));
    EXPECT_EQ(model.GetEntityByID(attach.GetID()), &attach);
    // The removal also has to come before the end of the test: the model is declared first and so
    // is destroyed after the attachment, and must not list it by then.
    model.DeleteEntity(&attach); // stays alive: it lives on this stack
    EXPECT_TRUE(model.GetAttaches().empty());
    EXPECT_EQ(model.GetEntityByID(attach.GetID()), nullptr);
}
