#pragma once
// Root of every scene object: a word of state bits and a kind query.

#include "core/mVCoreExport.h"

#include <cstdint>
#include <iosfwd>

// The kind of an object as a bit value (or a small offset from the virtual-entity bit), so
// that kinds can be filtered with a mask. 64 is not used.
enum ObjectType : int32_t
{
    OBJECT_TYPE = 1,
    ENTITY_TYPE = 2,
    MESH_TYPE = 4,
    JAW_TYPE = 8,
    TOOTH_TYPE = 16,
    GUM_TYPE = 32,
    VERTEX_TYPE = 128,
    EDGE_TYPE = 256,
    FACE_TYPE = 512,
    BRACKET_TYPE = 1024,
    ATTACHMENT_TYPE = 2048,
    VIRTUAL_ENTITY_TYPE = 4096,
    TEXTURE_MESH_TYPE = 4097,
    STAGE_MESH_TYPE = 4098,
    JAW_DISCREPANCY_TYPE = 4100,
    CBCT_VOLUME_TYPE = 8192,
    HINGE_AXIS_TYPE = 16384,
    JAW_BONE_TYPE = 32768,
};

class MV_CORE_EXPORT mVObject
{
public:
    // State bits of the state word.
    enum : int32_t
    {
        STATE_VISIBLE = 1,
        STATE_SELECTED = 2,
        STATE_HIGHLIGHT = 4,
        STATE_DELETED = 8,
        STATE_TRANSPARENT = 16,
    };

    mVObject() = default;
    mVObject(const mVObject&) = default;
    mVObject& operator=(const mVObject&) = default;
    virtual ~mVObject() = default;

    virtual ObjectType GetObjectType() const { return OBJECT_TYPE; }
    virtual void SetAlpha(bool on) { SetBit(STATE_TRANSPARENT, on); }

    void SetVisible(bool on) { SetBit(STATE_VISIBLE, on); }
    void SetSelected(bool on) { SetBit(STATE_SELECTED, on); }
    void SetHighLight(bool on) { SetBit(STATE_HIGHLIGHT, on); }
    void SetDeleted(bool on) { SetBit(STATE_DELETED, on); }
    // ORs bits into the state when flag is non-zero, clears them otherwise.
    void ResetState(int32_t bits, int32_t flag) { SetBit(bits, flag != 0); }

    bool IsVisible() const { return (m_nState & STATE_VISIBLE) != 0; }
    bool IsSelected() const { return (m_nState & STATE_SELECTED) != 0; }
    bool IsHighLight() const { return (m_nState & STATE_HIGHLIGHT) != 0; }
    bool IsDeleted() const { return (m_nState & STATE_DELETED) != 0; }
    bool IsAlpha() const { return (m_nState & STATE_TRANSPARENT) != 0; }

    // Identity, not value: true when both name the same object.
    static bool Equal(const mVObject* a, const mVObject* b) { return a == b; }

    // The state word as int32. Read returns true whatever the stream's state.
    void Write(std::ostream& out) const;
    bool Read(std::istream& in);

protected:
    void SetBit(int32_t bits, bool on) { m_nState = on ? (m_nState | bits) : (m_nState & ~bits); }

    int32_t m_nState = STATE_VISIBLE;
};
