/*
 * Holds the fixed-function materials that the drawers share and sends them to GL. Each named
 * material is a function-local static, built on first use and returned by reference, so callers
 * may keep the reference. Apply overwrites the current GL material and restores nothing; a caller
 * that must not leak it saves the lighting attributes around the call.
 */
#include "render/mVMaterial.h"

#include <GL/glew.h>

namespace
{
void SetColor(GLenum name, const mVColor& c)
{
    // GL wants floats from 0 to 1, so 153 becomes 0.6 and 255 becomes 1.
    const GLfloat v[4] = {c.GetR() / 255.0f, c.GetG() / 255.0f, c.GetB() / 255.0f,
                          c.GetA() / 255.0f};
    glMaterialfv(GL_FRONT_AND_BACK, name, v);
}

mVMaterial Make(const int a[4], const int d[4], const int s[4], const int e[4], float shininess)
{
    return mVMaterial(mVColor(a[0], a[1], a[2], a[3]), mVColor(d[0], d[1], d[2], d[3]),
                      mVColor(s[0], s[1], s[2], s[3]), mVColor(e[0], e[1], e[2], e[3]), shininess);
}

const int Black[4] = {0, 0, 0, 255};
} // namespace

mVMaterial::mVMaterial(const mVColor& ambient, const mVColor& diffuse, const mVColor& specular,
                       const mVColor& emission, float shininess)
    : m_ambient(ambient), m_diffuse(diffuse), m_specular(specular), m_emission(emission),
      m_shininess(shininess)
{
}

void mVMaterial::Apply() const
{
    // This comes first: while colour material is on, the tracked ambient and diffuse follow
    // glColor and ignore glMaterial. A caller that wants vertex colours must turn it on again
    // after Apply.
    glDisable(GL_COLOR_MATERIAL);
    SetColor(GL_EMISSION, m_emission);
    SetColor(GL_AMBIENT, m_ambient);
    SetColor(GL_DIFFUSE, m_diffuse);
    SetColor(GL_SPECULAR, m_specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, m_shininess);
}

const mVMaterial& mVMaterial::SelectionGold()
{
    static const int a[4] = {153, 153, 153, 153}, d[4] = {214, 164, 76, 255},
                     s[4] = {64, 64, 64, 255};
    static const mVMaterial m = Make(a, d, s, Black, 10.0f);
    return m;
}

const mVMaterial& mVMaterial::NeutralGrey()
{
    static const int a[4] = {153, 153, 153, 153}, d[4] = {178, 178, 178, 255},
                     s[4] = {38, 33, 30, 255};
    static const mVMaterial m = Make(a, d, s, Black, 10.0f);
    return m;
}

const mVMaterial& mVMaterial::TransparentJaw()
{
    // Under lighting the final alpha is the diffuse one, here 100 / 255 or about 0.39, and it
    // matters only while blending is on.
    static const int c[4] = {120, 255, 120, 100};
    static const mVMaterial m = Make(c, c, c, Black, 10.0f);
    return m;
}

const mVMaterial& mVMaterial::Gum()
{
    // Emission is added whatever the light does, so the gum keeps a pink base of about (0.6, 0.41,
    // 0.4) in shadow. The shininess of 128 is the largest GL accepts.
    static const int a[4] = {33, 33, 33, 128}, s[4] = {38, 13, 13, 25}, e[4] = {153, 104, 102, 255};
    static const mVMaterial m = Make(a, a, s, e, 128.0f);
    return m;
}

const mVMaterial& mVMaterial::Discrepancy()
{
    static const int a[4] = {63, 171, 70, 153}, d[4] = {11, 240, 245, 255};
    static const mVMaterial m = Make(a, d, Black, Black, 10.0f);
    return m;
}

const mVMaterial& mVMaterial::Tooth()
{
    static const int a[4] = {50, 50, 50, 153}, d[4] = {60, 60, 60, 255},
                     e[4] = {153, 143, 133, 255};
    static const mVMaterial m = Make(a, d, Black, e, 10.0f);
    return m;
}

const mVMaterial& mVMaterial::TranslucentTooth()
{
    // The colours of Tooth() with alpha 25 throughout, which is about 0.1 once blended.
    static const int a[4] = {50, 50, 50, 25}, d[4] = {60, 60, 60, 25}, s[4] = {0, 0, 0, 25},
                     e[4] = {153, 143, 133, 25};
    static const mVMaterial m = Make(a, d, s, e, 10.0f);
    return m;
}

// Kinds 2, 3 and 5 differ in diffuse colour alone. Any other value falls back to Tooth(), so an
// unknown kind is still drawn. The three statics are built together on the first call, whichever
// kind is asked for.
const mVMaterial& mVMaterial::ToothOfKind(int kind)
{
    static const int a[4] = {128, 128, 128, 153}, s[4] = {51, 51, 51, 255};
    static const int d2[4] = {115, 115, 115, 255}, d3[4] = {128, 128, 230, 255},
                     d5[4] = {64, 128, 128, 255};
    static const mVMaterial kind2 = Make(a, d2, s, Black, 10.0f);
    static const mVMaterial kind3 = Make(a, d3, s, Black, 10.0f);
    static const mVMaterial kind5 = Make(a, d5, s, Black, 10.0f);
    switch (kind)
    {
    case 2:
        return kind2;
    case 3:
        return kind3;
    case 5:
        return kind5;
    default:
        return Tooth();
    }
}

const mVMaterial& mVMaterial::FixtureRed()
{
    static const int a[4] = {110, 110, 110, 153}, d[4] = {255, 0, 0, 255};
    static const mVMaterial m = Make(a, d, Black, Black, 10.0f);
    return m;
}

const mVMaterial& mVMaterial::ColoredScan()
{
    static const int a[4] = {222, 205, 197, 153}, d[4] = {60, 60, 60, 255},
                     s[4] = {100, 100, 100, 255}, e[4] = {30, 30, 30, 255};
    static const mVMaterial m = Make(a, d, s, e, 10.0f);
    return m;
}
