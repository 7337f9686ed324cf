/*
 * Exercises the id counter, copying, state bits, stream records and hit testing of mVEntity and
 * its neighbours. The tests share the static counter mVEntity::m_nNextID, which outlives a test,
 * so a test that checks exact ids sets the counter first and two of them put it back to 100 at the
 * end. Records go through string streams, which lets the byte layout be checked without files.
 */
#include "core/mesh/mVEntity.h"
#include "core/mesh/mVVirtualEntity.h"
#include "math/mVLine.h"
#include "math/mVMatrix.h"

#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <sstream>

namespace
{
// Has the shadow flag on from construction, so a test can tell a flag that was copied from one
// that was kept.
class RidingEntity : public mVEntity
{
public:
    RidingEntity() { SetShadowEntity(true); }
};
} // namespace

TEST(mVEntityTest, IdsComeFromTheCounterWithTheClamp)
{
    // 37 lies below the smallest id handed out, so the first entity gets 100; 250 further down is
    // above it and is used as it stands.
    mVEntity::SetNextID(37);
    mVEntity first;
    mVEntity second;
    EXPECT_EQ(first.GetID(), 100);
    EXPECT_EQ(second.GetID(), 101);
    mVEntity::SetNextID(250);
    EXPECT_EQ(mVEntity().GetID(), 250);
    // GetNextID uses up a value as well as returning it: n and n + 1 go to the two calls, so the
    // next entity gets n + 2.
    const int32_t n = mVEntity::GetNextID();
    EXPECT_EQ(mVEntity::GetNextID(), n + 1);
    EXPECT_EQ(mVEntity().GetID(), n + 2);
    mVEntity::SetNextID(100);
    EXPECT_EQ(mVEntity().GetID(), 100);
}

// Ids stored up to the largest int32 must not make the counter overflow.
TEST(mVEntityTest, CounterStopsAtTheLargestId)
{
    const int32_t largest = std::numeric_limits<int32_t>::max();
    mVEntity::SetNextID(largest - 1);
    EXPECT_EQ(mVEntity().GetID(), largest - 1);
    EXPECT_EQ(mVEntity().GetID(), largest);
    // At the limit the counter stays put, so ids are no longer unique: this entity repeats the id
    // of the one before.
    EXPECT_EQ(mVEntity().GetID(), largest);
    EXPECT_EQ(mVEntity::GetNextID(), largest);
    EXPECT_EQ(mVEntity::m_nNextID, largest);
    mVEntity::SetNextID(100);
}

TEST(mVEntityTest, CopiesShareTheIdAndAssignmentKeepsTheShadowFlag)
{
    RidingEntity riding;
    riding.SetID(120);
    mVEntity copy(riding);
    EXPECT_EQ(copy.GetID(), 120);
    EXPECT_TRUE(copy.IsShadowEntity());

    RidingEntity target;
    mVEntity plain;
    plain.SetID(7);
    plain.SetSelected(true);
    // The cast picks mVEntity's own assignment, since a plain mVEntity cannot be assigned to a
    // RidingEntity. Id and selection come over, while the target's shadow flag stays.
    static_cast<mVEntity&>(target) = plain;
    EXPECT_EQ(target.GetID(), 7);
    EXPECT_TRUE(target.IsSelected());
    EXPECT_TRUE(target.IsShadowEntity());
}

TEST(mVObjectTest, StateBits)
{
    mVObject o;
    EXPECT_TRUE(o.IsVisible());
    // The mask 6 is 2 | 4, the selected and highlight bits, changed together; the visible bit 1 is
    // left alone.
    o.ResetState(6, 1);
    EXPECT_TRUE(o.IsSelected() && o.IsHighLight() && o.IsVisible());
    o.SetSelected(false);
    EXPECT_FALSE(o.IsSelected());
    EXPECT_TRUE(o.IsHighLight());
    o.ResetState(6, 0);
    EXPECT_FALSE(o.IsHighLight());
    o.SetAlpha(true);
    o.SetDeleted(true);
    EXPECT_TRUE(o.IsAlpha() && o.IsDeleted());

    std::stringstream s;
    o.Write(s);
    int32_t state = 0;
    s.read(reinterpret_cast<char*>(&state), 4);
    EXPECT_EQ(state, 1 | 8 | 16);

    mVObject other;
    EXPECT_TRUE(mVObject::Equal(&o, &o));
    EXPECT_FALSE(mVObject::Equal(&other, &o));
    EXPECT_EQ(o.GetObjectType(), OBJECT_TYPE);
    EXPECT_EQ(mVVirtualEntity().GetObjectType(), 4096);
    EXPECT_EQ(mVEntity().GetObjectType(), 2);
}

TEST(mVEntityTest, RecordHeadIs56Bytes)
{
    mVEntity e;
    std::stringstream s;
    e.Write(s, 0);
    const std::string bytes = s.str();
    ASSERT_EQ(bytes.size(), 56u);
    int32_t state, id;
    std::memcpy(&state, bytes.data(), 4);
    std::memcpy(&id, bytes.data() + 4, 4);
    EXPECT_EQ(state, 1);
    EXPECT_EQ(id, e.GetID());
    // After the 4 bytes of state and 4 of id, the other 48 are zero while no box has been set.
    EXPECT_EQ(bytes.substr(8), std::string(48, '\0'));

    mVEntity read;
    read.SetBox(mVPoint(1, 2, 3), mVPoint(4, 5, 6));
    std::stringstream in;
    read.Write(in, 0);
    mVEntity back;
    // Taken after `back` has drawn its own id, so the last check shows that Read replaces the id
    // without moving the counter.
    const int32_t next = mVEntity::m_nNextID;
    EXPECT_TRUE(back.Read(in, 0, nullptr));
    EXPECT_EQ(back.GetID(), read.GetID());
    EXPECT_EQ(back.GetBox().GetMaxPnt(), mVPoint(4, 5, 6));
    EXPECT_EQ(mVEntity::m_nNextID, next);
}

TEST(mVEntityTest, HitTestWithPlacement)
{
    mVEntity e;
    e.SetBox(mVPoint(-1, -1, -1), mVPoint(1, 1, 1));
    const mVLine through(mVPoint(10, 0, -5), mVVector(0, 0, 1));
    EXPECT_FALSE(e.HitTest(through));
    mVMatrix shift(4, 4);
    shift.SetIdentity();
    shift[0][3] = 10.0; // the entity sits at x = 10 in the world
    EXPECT_TRUE(e.HitTest(through, shift));
    mVMatrix singular(4, 4);
    // With a matrix that cannot be inverted the answer must equal the one without a placement,
    // here a miss.
    EXPECT_EQ(e.HitTest(through, singular), e.HitTest(through));
    EXPECT_TRUE(e.HitTest(mVLine(mVPoint(0, 0, -5), mVVector(0, 0, 1))));
}
