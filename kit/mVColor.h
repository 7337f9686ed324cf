#pragma once
// RGBA colours of integer channels (0 to 255 by convention, not enforced) and the palette.

#include "kit/mVKitExport.h"

class MV_KIT_EXPORT mVColor
{
public:
    mVColor() = default; // opaque black
    mVColor(int r, int g, int b, int a) : m_r(r), m_g(g), m_b(b), m_a(a) {}

    void SetColor(int r, int g, int b, int a)
    {
        m_r = r;
        m_g = g;
        m_b = b;
        m_a = a;
    }
    int GetR() const { return m_r; }
    int GetG() const { return m_g; }
    int GetB() const { return m_b; }
    int GetA() const { return m_a; }

    // The palette, alive for the whole process.
    static const mVColor& GetSelectColor();
    static const mVColor& GetHighlightColor();
    static const mVColor& GetAuxSelectColor();
    static const mVColor& GetLimitedColor();
    static const mVColor& GetAttachColor();
    static const mVColor& GetFreeAttachColor();
    static const mVColor& GetAdditAttachColor();
    static const mVColor& GetPowerAttachColor(bool second);
    // Replaces the highlight colour for every later GetHighlightColor; not synchronised.
    static void SetHighlightColor(const mVColor& color);

    // r, g, b each c1 + (c2 - c1) x t with the product truncated; alpha is always 255.
    static mVColor GetGradualColor(const mVColor& c1, const mVColor& c2, double t);

private:
    int m_r = 0;
    int m_g = 0;
    int m_b = 0;
    int m_a = 255;

    static const mVColor g_clrSelect;
    static mVColor g_clrHightlight;
    static const mVColor g_clrAuxSelect;
    static const mVColor g_clrLimited;
    static const mVColor g_clrAttach;
    static const mVColor g_clrFreeAttach;
    static const mVColor g_clrAdditAttach;
    static const mVColor g_clrPowerAttachA;
    static const mVColor g_clrPowerAttachB;
};
