#pragma once
// A fixed-function material and the constant records the drawers use.

#include "kit/mVColor.h"
#include "render/mVRenderExport.h"

class MV_RENDER_EXPORT mVMaterial
{
public:
    mVMaterial(const mVColor& ambient, const mVColor& diffuse, const mVColor& specular,
               const mVColor& emission, float shininess);

    // Colour material off; emission, ambient, diffuse, specular (channels / 255) and the
    // shininess for both faces.
    void Apply() const;

    const mVColor& GetAmbient() const { return m_ambient; }
    const mVColor& GetDiffuse() const { return m_diffuse; }
    const mVColor& GetSpecular() const { return m_specular; }
    const mVColor& GetEmission() const { return m_emission; }
    float GetShininess() const { return m_shininess; }

    static const mVMaterial& SelectionGold();
    static const mVMaterial& NeutralGrey();
    static const mVMaterial& TransparentJaw();
    static const mVMaterial& Gum();
    static const mVMaterial& Discrepancy();
    static const mVMaterial& Tooth();
    static const mVMaterial& TranslucentTooth();
    // Kinds 2, 3 and 5; any other kind gives Tooth().
    static const mVMaterial& ToothOfKind(int kind);
    static const mVMaterial& FixtureRed();
    static const mVMaterial& ColoredScan();

private:
    mVColor m_ambient;
    mVColor m_diffuse;
    mVColor m_specular;
    mVColor m_emission;
    float m_shininess;
};
