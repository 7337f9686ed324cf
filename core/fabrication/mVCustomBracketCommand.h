#pragma once
// Turns a stock bracket shape into a custom bracket for one tooth: a chosen in-out distance
// between base and slot, a torque (the base turned against the slot about the slot's x
// axis), a tip (a shear of the whole bracket) and a flat cap closing the new base.

#include "core/mVCoreExport.h"
#include "core/mesh/mVCommand.h"

class mVBracketGeo;

class MV_CORE_EXPORT mVCustomBracketCommand : public mVCommand
{
public:
    // The shape is borrowed; torque and tip in degrees, in-out in millimetres.
    mVCustomBracketCommand(mVBracketGeo* bracket, double torque, double tip, double inout);
    mVCustomBracketCommand(const mVCustomBracketCommand&) = default;
    mVCustomBracketCommand& operator=(const mVCustomBracketCommand&) = default;
    ~mVCustomBracketCommand() override = default;

    // Customises a copy of the shape and copies the result back (keeping the shape's id and
    // fixture) only when the finished bracket passes its own consistency test. False, with
    // the shape unchanged, for a null shape, a cut that does not leave exactly one opening,
    // an opening that cannot be triangulated or a failed consistency test.
    bool Execute() override;
    // The single steps, applied to the given shape itself.
    bool ApplyInoutAndTorque();
    bool ApplyTip();
    bool FillUpBase();

private:
    static bool ApplyInoutAndTorque(mVBracketGeo& bracket, double torque, double inout);
    static bool ApplyTip(mVBracketGeo& bracket, double tip);
    static bool FillUpBase(mVBracketGeo& bracket);

    mVBracketGeo* m_bracket = nullptr;
    double m_torque = 0.0;
    double m_tip = 0.0;
    double m_inout = 0.0;
};
