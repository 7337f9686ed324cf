/*
 * Keeps the shared colours as static objects, handed out by reference, and blends two colours. The
 * highlight colour is the one that can be replaced at run time, so a reference to it shows the new
 * colour after SetHighlightColor.
 */
#include "kit/mVColor.h"

#include "TruncToInt.h"

const mVColor mVColor::g_clrSelect(0, 255, 0, 255);
mVColor mVColor::g_clrHightlight(255, 255, 0, 255);
const mVColor mVColor::g_clrAuxSelect(255, 0, 0, 255);
const mVColor mVColor::g_clrLimited(120, 255, 120, 255);
const mVColor mVColor::g_clrAttach(222, 112, 112, 255);
const mVColor mVColor::g_clrFreeAttach(40, 222, 40, 255);
const mVColor mVColor::g_clrAdditAttach(0, 194, 255, 255);
const mVColor mVColor::g_clrPowerAttachA(222, 112, 112, 255);
const mVColor mVColor::g_clrPowerAttachB(40, 222, 40, 255);

const mVColor& mVColor::GetSelectColor()
{
    return g_clrSelect;
}
const mVColor& mVColor::GetHighlightColor()
{
    return g_clrHightlight;
}
const mVColor& mVColor::GetAuxSelectColor()
{
    return g_clrAuxSelect;
}
const mVColor& mVColor::GetLimitedColor()
{
    return g_clrLimited;
}
const mVColor& mVColor::GetAttachColor()
{
    return g_clrAttach;
}
const mVColor& mVColor::GetFreeAttachColor()
{
    return g_clrFreeAttach;
}
const mVColor& mVColor::GetAdditAttachColor()
{
    return g_clrAdditAttach;
}

const mVColor& mVColor::GetPowerAttachColor(bool second)
{
    return second ? g_clrPowerAttachB : g_clrPowerAttachA;
}

void mVColor::SetHighlightColor(const mVColor& color)
{
    g_clrHightlight = color;
}

// t = 0 gives c1 and t = 1 gives c2, with alpha fixed at 255. The scaled difference is truncated,
// not the sum: halfway from 255 to 0 is 128, but halfway from 0 to 255 is 127.
mVColor mVColor::GetGradualColor(const mVColor& c1, const mVColor& c2, double t)
{
    auto blend = [t](int a, int b) { return a + TruncToInt((static_cast<double>(b) - a) * t); };
    return {blend(c1.m_r, c2.m_r), blend(c1.m_g, c2.m_g), blend(c1.m_b, c2.m_b), 255};
}
