// The case container over teeth, stage meshes and jaw discrepancies: listing order, lookups,
// deletion, ids, sorting and the geometric queries.
#include "CaseTestUtil.h"
#include "core/mesh/mVTextureMesh.h"
#include "core/model/mVCbct.h"
#include "core/model/mVCenterCurve.h"
#include "core/model/mVGum.h"
#include "core/model/mVHingeAxis.h"
#include "core/model/mVJaw.h"
#include "core/model/mVJawBone.h"
#include "core/model/mVJawDiscrepancy.h"
#include "core/model/mVModel.h"
#include "core/model/mVStageMesh.h"
#include "core/model/mVTooth.h"

#include <climits>
#include <gtest/gtest.h>

namespace
{
// Shared by the tests in this file and not reset between them, so a test that checks it sets it to
// 0 first.
int g_deleted = 0;

// Counts its deletions, to see who owns it.
template <typename Base> class Counted : public Base
{
public:
    // Deletion through a base pointer, as a model does it, is counted too, because the override
    // requires a virtual destructor in Base.
    ~Counted() override { ++g_deleted; }
    // The this-> is required: Base depends on the template argument, so an unqualified
    // SetShadowEntity would not be looked up there.
    void MakeShadow() { this->SetShadowEntity(true); }
};

// Returns a raw pointer without an owner; the tests hand it to a model through AddEntity, and the
// model then deletes it.
mVTooth* NewTooth(int32_t fdi)
{
    auto* tooth = new mVTooth;
    tooth->SetFDI(fdi);
    return tooth;
}

std::vector<int32_t> Fdis(const std::vector<mVTooth*>& teeth)
{
    std::vector<int32_t> out;
    for (const mVTooth* t : teeth)
        out.push_back(t->GetFDI());
    return out;
}

std::vector<mVEntity*> Entities(const mVModel& model)
{
    std::vector<mVEntity*> out;
    model.GetEntities(out);
    return out;
}

TEST(mVModelCase, GetEntitiesOrder)
{
    mVModel model;
    EXPECT_TRUE(Entities(model).empty());

    auto* cbct = new mVCbct;
    auto* tooth = NewTooth(11);
    auto* jaw = new mVJaw;
    model.AddEntity(cbct);
    model.AddEntity(tooth);
    model.AddEntity(jaw);
    // The entities went in as cbct, tooth, jaw and come out the other way round: the list is
    // grouped by kind, not by order of insertion.
    EXPECT_EQ(Entities(model), (std::vector<mVEntity*>{jaw, tooth, cbct}));

    auto* bone = new mVJawBone;
    auto* axis = new mVHingeAxis;
    auto* discrepancy = new mVJawDiscrepancy;
    auto* stage = new mVStageMesh;
    auto* texture = new mVTextureMesh;
    auto* mesh = new mVMesh;
    auto* gum = new mVGum;
    for (mVEntity* e :
         std::initializer_list<mVEntity*>{bone, axis, discrepancy, stage, texture, mesh, gum})
        model.AddEntity(e);
    // The bone was added before the gum, yet it closes the list while the gum follows the jaw.
    // Code that relies on positions in this list depends on this sequence of kinds.
    EXPECT_EQ(Entities(model), (std::vector<mVEntity*>{jaw, gum, mesh, texture, stage, discrepancy,
                                                       tooth, cbct, axis, bone}));
    EXPECT_EQ(model.GetTextures(), std::vector<mVTextureMesh*>{texture});
}

// The selected tooth comes first of all, in front of what the list held already.
TEST(mVModelCase, SelectedToothFirst)
{
    mVModel model;
    auto* t11 = NewTooth(11);
    auto* t21 = NewTooth(21);
    auto* t31 = NewTooth(31);
    auto* jaw = new mVJaw;
    for (mVEntity* e : std::initializer_list<mVEntity*>{t11, t21, t31, jaw})
        model.AddEntity(e);
    t21->SetSelected(true);
    EXPECT_EQ(Entities(model), (std::vector<mVEntity*>{t21, jaw, t11, t31}));

    // Lives on the stack and is only put in the vector, never added to the model, so the model
    // does not try to delete it.
    mVMesh outside;
    std::vector<mVEntity*> teeth{&outside};
    model.GetTeethEntity(teeth);
    // GetTeethEntity extends the caller's list instead of clearing it: unselected teeth go behind
    // the entry already there, while the selected one is inserted at the very front.
    EXPECT_EQ(teeth, (std::vector<mVEntity*>{t21, &outside, t11, t31}));
}

TEST(mVModelCase, SortTeeth)
{
    struct Case
    {
        std::vector<int32_t> in, out;
    };
    // The expected order runs round the arches: 18 down to 11, 21 up to 28, 48 down to 41, then 31
    // up to 38. A plain numeric sort would already fail the first row, where 18 has to precede 11
    // and 48 has to precede 31.
    const std::vector<Case> cases = {
        {{31, 11, 48, 21, 18, 41}, {18, 11, 21, 48, 41, 31}},
        {{38, 31, 28, 21, 48, 41, 18, 11}, {18, 11, 21, 28, 48, 41, 31, 38}},
        // Numbers outside the four quadrants come last, by value.
        {{55, -3, 0, 11, 99, 12, 5}, {12, 11, -3, 0, 5, 55, 99}},
    };
    for (const Case& c : cases)
    {
        mVModel model;
        for (const int32_t fdi : c.in)
            model.AddEntity(NewTooth(fdi));
        model.SortTeeth();
        EXPECT_EQ(Fdis(model.GetTeeth()), c.out);
    }
}

TEST(mVModelCase, LookupsBySideModeAndNumber)
{
    mVModel model;
    // No SetUpper call here, yet GetGum(true) finds it below, so a new gum counts as upper by
    // default.
    auto* upperGum = new mVGum;
    auto* lowerBone = new mVJawBone;
    lowerBone->SetUpper(false);
    auto* upperStage = new mVStageMesh;
    upperStage->SetUpper(true);
    auto* mode2 = new mVJawDiscrepancy;
    mode2->SetMode(2);
    auto* first21 = NewTooth(21);
    for (mVEntity* e : std::initializer_list<mVEntity*>{upperGum, lowerBone, upperStage, mode2,
                                                        first21, NewTooth(21)})
        model.AddEntity(e);

    EXPECT_EQ(model.GetGum(true), upperGum);
    EXPECT_EQ(model.GetGum(false), nullptr);
    EXPECT_EQ(model.GetJawBone(false), lowerBone);
    EXPECT_EQ(model.GetJawBone(true), nullptr);
    EXPECT_EQ(model.GetStageMesh(true), upperStage);
    EXPECT_EQ(model.GetStageMesh(false), nullptr);
    EXPECT_EQ(model.GetJawDiscrepancy(2), mode2);
    EXPECT_EQ(model.GetJawDiscrepancy(1), nullptr);
    // Two teeth carry number 21; the lookup returns the one added first.
    EXPECT_EQ(model.GetTooth(21), first21);
    EXPECT_EQ(model.GetTooth(11), nullptr);
}

// A model owns its entities but not shadow ones; deleting a shadow entity only unlists it.
TEST(mVModelCase, DeleteEntity)
{
    g_deleted = 0;
    // Declared outside the inner block so that it outlives the model. Being a stack object, it
    // must not be deleted by the model, and its own destructor runs only after the last check.
    Counted<mVMesh> shadow;
    shadow.MakeShadow();
    {
        mVModel model;
        auto* tooth = new Counted<mVTooth>;
        model.AddEntity(tooth);
        model.AddEntity(&shadow);
        // Read while the tooth still exists, since the pointer dangles once DeleteEntity has freed
        // it.
        const int32_t toothId = tooth->GetID();

        model.DeleteEntity(&shadow);
        EXPECT_TRUE(model.GetMeshes().empty());
        EXPECT_EQ(model.GetEntityByID(shadow.GetID()), nullptr);
        EXPECT_EQ(g_deleted, 0);

        model.DeleteEntity(tooth);
        EXPECT_TRUE(model.GetTeeth().empty());
        EXPECT_EQ(model.GetEntityByID(toothId), nullptr);
        EXPECT_EQ(g_deleted, 1);
        model.DeleteEntity(nullptr);
    }
    // The model's destructor has run by now. The count is still 1, so it freed neither the
    // unlisted shadow mesh nor the tooth a second time.
    EXPECT_EQ(g_deleted, 1);
}

// The first entity of an id keeps the index entry; deleting the other does not drop it.
TEST(mVModelCase, IdIndexWithDuplicates)
{
    mVModel model;
    auto* first = new mVMesh;
    auto* second = new mVMesh;
    second->SetID(first->GetID());
    const int32_t id = first->GetID();
    model.AddEntity(first);
    model.AddEntity(second);
    // Both meshes share one id, but the index can answer with only one of them. Removal therefore
    // has to check that the entry belongs to the mesh being deleted, or the first one would become
    // unreachable by id.
    model.DeleteEntity(second);
    EXPECT_EQ(model.GetEntityByID(id), first);
    model.DeleteEntity(first);
    EXPECT_EQ(model.GetEntityByID(id), nullptr);
    EXPECT_TRUE(model.GetMeshes().empty());
}

// Adding an entity the model holds already changes nothing (no double listing or deletion).
TEST(mVModelCase, AddingTwiceIsIgnored)
{
    mVModel model;
    auto* mesh = new mVMesh;
    model.AddEntity(mesh);
    model.AddEntity(mesh);
    EXPECT_EQ(model.GetMeshes().size(), 1u);
    auto* cbct = new mVCbct;
    model.AddEntity(cbct);
    // Adding a volume normally releases the one held. Without a check for the same pointer, this
    // call would free the volume and leave the model holding a dangling pointer.
    model.AddEntity(cbct);
    EXPECT_EQ(model.GetCbct(), cbct);
}

// A new CBCT volume or hinge axis releases the one it replaces and its index entry.
TEST(mVModelCase, ReplacingCbctAndHingeAxisReleasesTheOldOnes)
{
    g_deleted = 0;
    mVModel model;
    auto* oldCbct = new Counted<mVCbct>;
    auto* oldAxis = new Counted<mVHingeAxis>;
    const int32_t cbctId = oldCbct->GetID();
    const int32_t axisId = oldAxis->GetID();
    model.AddEntity(oldCbct);
    model.AddEntity(oldAxis);
    auto* cbct = new mVCbct;
    auto* axis = new mVHingeAxis;
    model.AddEntity(cbct);
    model.AddEntity(axis);
    // Both old objects are freed during AddEntity itself, as the model is still alive here.
    EXPECT_EQ(g_deleted, 2);
    EXPECT_EQ(model.GetCbct(), cbct);
    EXPECT_EQ(model.GetHingeAxis(), axis);
    EXPECT_EQ(model.GetEntityByID(cbctId), nullptr);
    EXPECT_EQ(model.GetEntityByID(axisId), nullptr);
    EXPECT_EQ(model.GetEntityByID(cbct->GetID()), cbct);
}

TEST(mVModelCase, SetNextEntityId)
{
    // The counter is static and shared by all entities in the process, so it is put back at the
    // end for the tests that follow.
    const int32_t saved = mVEntity::m_nNextID;
    {
        mVModel empty;
        mVEntity::SetNextID(500);
        empty.SetNextEntityId();
        // With no entities the counter drops from 500 to 100: the result comes from the model's
        // ids with a floor of 100, not from the counter's earlier value.
        EXPECT_EQ(mVEntity::m_nNextID, 100);

        mVModel model;
        for (int32_t id = 100; id <= 140; ++id)
        {
            auto* tooth = NewTooth(11);
            // The first tooth gets 140 and the last one 100. Taking the id of the last entity
            // would give 101, so the expected 141 needs the maximum over all of them.
            tooth->SetID(240 - id); // 100..140 in reverse
            model.AddEntity(tooth);
        }
        model.SetNextEntityId();
        EXPECT_EQ(mVEntity::m_nNextID, 141);

        auto* last = new mVMesh;
        last->SetID(INT_MAX);
        model.AddEntity(last);
        model.SetNextEntityId();
        // One above INT_MAX would overflow a signed integer, so the counter stops at the limit
        // instead.
        EXPECT_EQ(mVEntity::m_nNextID, INT_MAX);
    }
    mVEntity::SetNextID(saved);
}

TEST(mVModelCase, HaveTooth)
{
    mVModel model;
    EXPECT_FALSE(model.HaveTooth());
    auto* a = NewTooth(11);
    auto* b = NewTooth(21);
    model.AddEntity(a);
    model.AddEntity(b);
    a->SetDeleted(true);
    // One tooth that is not flagged deleted is enough; the answer turns false only when both are
    // flagged.
    EXPECT_TRUE(model.HaveTooth());
    b->SetDeleted(true);
    EXPECT_FALSE(model.HaveTooth());
}

// An incisor with a centre curve whose mesial vertex is at mesial.
mVTooth* Incisor(int32_t fdi, const mVPoint& mesial, int32_t mesialId = 1)
{
    mVTooth* tooth = NewTooth(fdi);
    // The mesial point is vertex 1, which the default mesialId refers to. The mesh has just
    // vertices 0 to 2, so an id of 3 lies one past the end.
    test_common::BuildMesh(*tooth, {{0, 0, 0}, mesial, {0, 1, 0}}, {{0, 1, 2}});
    auto* curve = new mVCenterCurve;
    curve->SetVtx(0, mesialId);
    tooth->GetToothRef().SetCenterCurve(curve);
    return tooth;
}

TEST(mVModelCase, IncisorMidPoint)
{
    const mVPoint untouched(9, 9, 9);
    mVPoint out = untouched;

    mVModel upperOnly11;
    upperOnly11.AddEntity(Incisor(11, {2, 0, 0}));
    EXPECT_FALSE(upperOnly11.GetIncisorMidPoint(true, out));
    // A single incisor gives no midpoint, and a failed call must leave the caller's point as it
    // was.
    EXPECT_EQ(out, untouched);

    mVModel both;
    both.AddEntity(Incisor(11, {2, 0, 0}));
    both.AddEntity(Incisor(21, {4, 2, 0}));
    both.AddEntity(Incisor(31, {1, 1, 1}));
    ASSERT_TRUE(both.GetIncisorMidPoint(true, out));
    // Halfway between (2, 0, 0) and (4, 2, 0). Tooth 31 at (1, 1, 1) belongs to the lower jaw and
    // must not shift the result.
    EXPECT_EQ(out, mVPoint(3, 1, 0));
    // The lower side has 31 but no 41, so it fails although the upper side of the same model
    // succeeds.
    EXPECT_FALSE(both.GetIncisorMidPoint(false, out));

    mVModel badId;
    badId.AddEntity(Incisor(31, {2, 0, 0}));
    badId.AddEntity(Incisor(41, {2, 0, 0}, 3));
    EXPECT_FALSE(badId.GetIncisorMidPoint(false, out));

    mVModel noCurve;
    noCurve.AddEntity(Incisor(31, {2, 0, 0}));
    mVTooth* bare = NewTooth(41);
    test_common::BuildSquare(*bare);
    noCurve.AddEntity(bare);
    EXPECT_FALSE(noCurve.GetIncisorMidPoint(false, out));
    // Still the value from the one successful call, so none of the failures since then wrote to
    // the output.
    EXPECT_EQ(out, mVPoint(3, 1, 0));
}

TEST(mVModelCase, TryGetViewFrame)
{
    mVFrame out;
    mVModel empty;
    EXPECT_FALSE(empty.TryGetViewFrame(mV::FrontView, out));

    mVModel model;
    auto* upper = new mVJaw;
    test_common::BuildMesh(*upper, {{0, 0, 0}, {4, 0, 0}, {0, 2, 6}}, {{0, 1, 2}});
    upper->SetFrame(mVFrame(mVPoint(), mVVector(0, 1, 0), mVVector(0, 0, 1)));
    model.AddEntity(upper);
    EXPECT_FALSE(model.TryGetViewFrame(mV::LowerJawView, out));
    ASSERT_TRUE(model.TryGetViewFrame(mV::UpperJawView, out));
    // The origin is the centre of the jaw's bounding box: x 0 to 4, y 0 to 2, z 0 to 6 give (2, 1,
    // 3). It is neither the origin of the jaw's frame nor the mean of the vertices, which would
    // have x = 4/3.
    EXPECT_EQ(out.GetOrigin(), mVPoint(2, 1, 3));
    EXPECT_EQ(out.DirX(), mVVector(0, 1, 0));
    // Jaw x (0, 1, 0) and z (1, 0, 0): Y = z x x = (0, 0, 1).
    EXPECT_EQ(out.DirY(), mVVector(0, 0, 1));
}

TEST(mVModelCase, ParentMeshOfElements)
{
    mVModel model;
    auto* jaw = new mVJaw;
    test_common::BuildSquare(*jaw);
    auto* tooth = NewTooth(11);
    test_common::BuildSquare(*tooth, 1.0);
    auto* hinge = new mVHingeAxis;
    model.AddEntity(jaw);
    model.AddEntity(tooth);
    model.AddEntity(hinge);

    // Elements are passed as the mesh's own objects, because the owner is found by identity and
    // not by position or id.
    EXPECT_EQ(model.GetParentMesh(tooth->GetVertex(3)), tooth);
    EXPECT_EQ(model.GetParentMesh(tooth->GetEdge(0)), tooth);
    EXPECT_EQ(model.GetParentMesh(jaw->GetFace(1)), jaw);
    // Equal copies are not elements of any mesh.
    const mVVertex copy = tooth->GetVertex(3);
    EXPECT_EQ(model.GetParentMesh(copy), nullptr);
    mVFace stray = jaw->GetFace(1);
    // An id of -1 names no place in a face list, so the lookup has to end in null rather than
    // index with it.
    stray.SetFaceId(-1);
    EXPECT_EQ(model.GetParentMesh(stray), nullptr);
}

// Clear deletes the bodies of the case and keeps stage meshes, jaw discrepancies and texture
// meshes; the destructor deletes those.
TEST(mVModelCase, ClearAndDestructor)
{
    g_deleted = 0;
    {
        mVModel model;
        mVCaseInfo info;
        info.SetCaseNo("C1");
        model.SetCaseInfo(info);
        for (mVEntity* e : std::initializer_list<mVEntity*>{
                 new Counted<mVJaw>, new Counted<mVGum>, new Counted<mVTooth>, new Counted<mVMesh>,
                 new Counted<mVCbct>, new Counted<mVHingeAxis>, new Counted<mVJawBone>})
            model.AddEntity(e);
        auto* stage = new Counted<mVStageMesh>;
        test_common::BuildSquare(*stage);
        auto* discrepancy = new Counted<mVJawDiscrepancy>;
        auto* texture = new Counted<mVTextureMesh>;
        model.AddEntity(stage);
        model.AddEntity(discrepancy);
        model.AddEntity(texture);

        model.Clear();
        // Seven counts the entities added in the loop, one of each kind listed there.
        EXPECT_EQ(g_deleted, 7);
        EXPECT_TRUE(model.GetJaws().empty());
        EXPECT_TRUE(model.GetTeeth().empty());
        EXPECT_EQ(model.GetCbct(), nullptr);
        EXPECT_EQ(model.GetHingeAxis(), nullptr);
        EXPECT_EQ(model.GetCaseInfo().GetCaseNo(), "");
        // The id index is emptied as a whole: the stage mesh is still listed, but can no longer be
        // found by its id.
        EXPECT_EQ(model.GetEntityByID(stage->GetID()), nullptr);
        EXPECT_EQ(Entities(model), (std::vector<mVEntity*>{texture, stage, discrepancy}));
        model.CalculateBox();
        // The box is built from what Clear left behind. Just the stage mesh was given vertices
        // here, a square reaching (1, 1, 0).
        EXPECT_EQ(model.GetBox().GetMaxPnt(), mVPoint(1, 1, 0));
    }
    // The destructor adds the three kept entities to the seven, and a double deletion would push
    // the count higher.
    EXPECT_EQ(g_deleted, 10);
}

TEST(mVModelCase, RawGumRoundTrip)
{
    mVModel model;
    auto* gum = new mVGum;
    test_common::BuildSquare(*gum);
    model.AddEntity(gum);
    model.SaveRawGum();
    gum->SetVertex(0, mVPoint(7, 7, 7));
    // Cleared by hand, so that a set flag after the restore can only come from RestoreRawGum,
    // which has to request a new upload of the changed vertices.
    gum->SetUpdateVBO(false);
    model.RestoreRawGum();
    EXPECT_EQ(gum->GetVertex(0).GetPos(), mVPoint(0, 0, 0));
    EXPECT_TRUE(gum->IsUpdateVBO());
}
} // namespace
