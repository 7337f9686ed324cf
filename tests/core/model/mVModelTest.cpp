/*
 * Exercises a model that takes heap entities, files them by kind, answers lookups by id and jaw
 * side, unites their boxes and deletes them at its end. The tests hand entities to AddEntity and
 * do not free them afterwards, since the model's destructor does. Shadow entities are the
 * exception: the model lists them but leaves them to their creator, which the deletion counter
 * shows.
 */
#include "core/model/mVModel.h"

#include "ModelTestUtil.h"
#include "core/model/mVCbct.h"
#include "core/model/mVGum.h"
#include "core/model/mVHingeAxis.h"
#include "core/model/mVJaw.h"
#include "core/model/mVJawBone.h"

#include <gtest/gtest.h>

namespace
{
// Shared by the whole test program, so a test that reads it must zero it first.
int g_deleted = 0;

// Counts its deletions, to see who owns it.
class CountedMesh : public mVMesh
{
public:
    explicit CountedMesh(bool shadow = false) { SetShadowEntity(shadow); }
    ~CountedMesh() override { ++g_deleted; }
};

TEST(mVModel, AddEntityListsByKind)
{
    mVModel model;
    auto* mesh = new mVMesh;
    auto* upper = new mVJaw;
    auto* lower = new mVJaw;
    lower->SetUpper(false);
    auto* gum = new mVGum;
    auto* bone = new mVJawBone;
    auto* cbct = new mVCbct;
    auto* axis = new mVHingeAxis;
    // Lower goes in before upper, so the jaw list checked below has to follow insertion order.
    for (mVEntity* e : std::initializer_list<mVEntity*>{mesh, lower, upper, gum, bone, cbct, axis})
        model.AddEntity(e);
    // A null entity is ignored: the lists below gain no entry from it.
    model.AddEntity(nullptr);

    EXPECT_EQ(model.GetMeshes(), std::vector<mVMesh*>{mesh});
    EXPECT_EQ(model.GetJaws(), (std::vector<mVJaw*>{lower, upper}));
    EXPECT_EQ(model.GetGums(), std::vector<mVGum*>{gum});
    EXPECT_EQ(model.GetJawBones(), std::vector<mVJawBone*>{bone});
    EXPECT_EQ(model.GetCbct(), cbct);
    EXPECT_EQ(model.GetHingeAxis(), axis);
    EXPECT_EQ(model.GetJaw(true), upper);
    EXPECT_EQ(model.GetJaw(false), lower);
    for (mVEntity* e : std::initializer_list<mVEntity*>{mesh, lower, upper, gum, bone, cbct, axis})
        EXPECT_EQ(model.GetEntityByID(e->GetID()), e);
    EXPECT_EQ(model.GetEntityByID(-5), nullptr);
}

TEST(mVModel, GetJawWithoutMatchIsNull)
{
    mVModel model;
    EXPECT_EQ(model.GetJaw(true), nullptr);
    auto* lower = new mVJaw;
    lower->SetUpper(false);
    model.AddEntity(lower);
    EXPECT_EQ(model.GetJaw(true), nullptr);
}

TEST(mVModel, FirstEntityKeepsItsId)
{
    mVModel model;
    auto* first = new mVMesh;
    auto* second = new mVMesh;
    second->SetID(first->GetID());
    model.AddEntity(first);
    model.AddEntity(second);
    // Both meshes carry one id; the lookup keeps the first, while the mesh list takes both.
    EXPECT_EQ(model.GetEntityByID(first->GetID()), first);
    EXPECT_EQ(model.GetMeshes().size(), 2u);
}

TEST(mVModel, BoxUnitesEntityBoxes)
{
    mVModel model;
    auto* a = new mVMesh;
    test_common::BuildMesh(*a, {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}, {{0, 1, 2}});
    auto* b = new mVMesh;
    test_common::BuildMesh(*b, {{-3, 0, 1}, {0, 0, 5}, {0, 1, 1}}, {{0, 1, 2}});
    a->SetBox(mVPoint(), mVPoint()); // AddEntity computes the box itself
    model.AddEntity(a);
    model.AddEntity(b);
    // The corners mix both meshes: a spans (0,0,0) to (1,2,0) and b spans (-3,0,1) to (0,1,5).
    EXPECT_EQ(model.GetBox().GetMinPnt(), mVPoint(-3, 0, 0));
    EXPECT_EQ(model.GetBox().GetMaxPnt(), mVPoint(1, 2, 5));
}

// The model deletes what it owns, a replaced CBCT volume included, but not shadow entities.
TEST(mVModel, OwnsItsEntities)
{
    g_deleted = 0;
    // Declared outside the block to outlive the model; being on the stack, it must not be deleted
    // by it.
    CountedMesh shadow(true);
    {
        mVModel model;
        model.AddEntity(new CountedMesh);
        model.AddEntity(new CountedMesh);
        model.AddEntity(&shadow);
        auto* firstCbct = new mVCbct;
        // Read now, because adding the second volume deletes this one.
        const int32_t firstCbctId = firstCbct->GetID();
        model.AddEntity(firstCbct);
        auto* secondCbct = new mVCbct;
        model.AddEntity(secondCbct);
        EXPECT_EQ(model.GetCbct(), secondCbct);
        // The replaced volume is released at once, with its index entry.
        EXPECT_EQ(model.GetEntityByID(firstCbctId), nullptr);
        EXPECT_EQ(model.GetMeshes().size(), 3u);
    }
    // Only the two heap meshes count; the shadow is destroyed after this check.
    EXPECT_EQ(g_deleted, 2);
}
} // namespace
