#pragma once
// The sample case's crowns as gum input, and the checks every built gum must pass.

#include "core/mesh/mVMesh.h"
#include "core/model/mVJaw.h"
#include "core/model/mVModel.h"
#include "core/model/mVTooth.h"
#include "math/mVFrame.h"
#include "tools/samplecase/mVSampleCase.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace gum_test
{
// A fresh sample case (light meshes) with its plans.
inline std::unique_ptr<mVModel> SampleModel()
{
    return mVSampleCase::Build(mVSampleCaseOptions());
}

inline std::vector<mVTooth*> JawTeeth(const mVModel& model, bool upper)
{
    std::vector<mVTooth*> teeth;
    for (mVTooth* t : model.GetTeeth())
        if (t->IsUpper() == upper)
            teeth.push_back(t);
    return teeth;
}

// Every edge with two faces is walked in opposite directions by them.
inline ::testing::AssertionResult OrientationConsistent(const mVMesh& mesh)
{
    std::map<std::pair<int, int>, int> directed;
    for (int f = 0; f < mesh.GetFaceCount(); ++f)
    {
        const mVFace& face = mesh.GetFace(f);
        for (int k = 0; k < 3; ++k)
            if (++directed[{face.VtxId(k), face.VtxId((k + 1) % 3)}] > 1)
                return ::testing::AssertionFailure()
                       << "edge " << face.VtxId(k) << "-" << face.VtxId((k + 1) % 3)
                       << " runs the same way in two faces (face " << f << ")";
    }
    return ::testing::AssertionSuccess();
}

inline size_t BoundaryLoopCount(const mVMesh& mesh)
{
    std::vector<std::vector<int32_t>> loops;
    mesh.FindHoles(loops);
    return loops.size();
}

// Crowns on a circular arch (radius 30 mm) of one upper jaw whose z axis points up (+z):
// elliptic cervical loops of 24 points at z = 0 (4 mm along the arch, 3.5 mm across), a dome
// down to z = -8. gaps[i] is the distance between crown i and i + 1 along the arch; a
// negative gap makes their gum lines cross.
class ArchFixture
{
public:
    static constexpr int RingPoints = 24;
    static constexpr double Radius = 30.0;
    static constexpr double HalfLength = 4.0;
    static constexpr double HalfWidth = 3.5;

    explicit ArchFixture(const std::vector<double>& gaps, bool clockwise = false)
    {
        m_jaw.SetUpper(true);
        m_jaw.SetFrame(mVFrame(mVPoint(0, -Radius, 0), mVVector(0, 1, 0), mVVector(-1, 0, 0)));
        const size_t n = gaps.size() + 1;
        double total = 2.0 * HalfLength * n;
        for (const double g : gaps)
            total += g;
        double s = -0.5 * total + HalfLength;
        for (size_t i = 0; i < n; ++i)
        {
            const double theta = s / Radius;
            AddCrown(theta, static_cast<int>(i), clockwise);
            if (i < gaps.size())
                s += 2.0 * HalfLength + gaps[i];
        }
    }
    std::vector<mVTooth*> Teeth()
    {
        std::vector<mVTooth*> out;
        for (auto& t : m_teeth)
            out.push_back(t.get());
        return out;
    }
    mVJaw& Jaw() { return m_jaw; }

private:
    void AddCrown(double theta, int index, bool clockwise)
    {
        auto tooth = std::make_unique<mVTooth>();
        tooth->SetParent(&m_jaw);
        // Upper left then upper right numbers, outward from the midline.
        tooth->SetFDI(20 + 1 + index);
        const mVPoint c(Radius * std::sin(theta), Radius * std::cos(theta) - Radius, 0.0);
        const mVVector t(std::cos(theta), -std::sin(theta), 0.0);
        const mVVector o(std::sin(theta), std::cos(theta), 0.0);
        const int rings = 4;
        tooth->AddVertex(c + mVVector(0, 0, -8.0));
        for (int r = 1; r <= rings; ++r)
        {
            const double f = static_cast<double>(r) / rings;
            const double scale = std::sqrt(f);
            for (int j = 0; j < RingPoints; ++j)
            {
                const double phi = 2.0 * M_PI * j / RingPoints * (clockwise ? -1.0 : 1.0);
                tooth->AddVertex(c + t * (HalfLength * scale * std::cos(phi)) +
                                 o * (HalfWidth * scale * std::sin(phi)) +
                                 mVVector(0, 0, -8.0 * (1.0 - f)));
            }
        }
        auto id = [](int r, int j) { return 1 + (r - 1) * RingPoints + (j % RingPoints); };
        for (int j = 0; j < RingPoints; ++j)
            tooth->AddFace(0, id(1, j), id(1, j + 1), FACE_STYLE_NORMAL);
        for (int r = 1; r < rings; ++r)
            for (int j = 0; j < RingPoints; ++j)
            {
                tooth->AddFace(id(r, j), id(r + 1, j), id(r + 1, j + 1), FACE_STYLE_NORMAL);
                tooth->AddFace(id(r, j), id(r + 1, j + 1), id(r, j + 1), FACE_STYLE_NORMAL);
            }
        std::vector<int32_t> border;
        for (int j = 0; j < RingPoints; ++j)
            border.push_back(id(rings, j));
        tooth->SetBorders(border);
        tooth->SetFrame(mVFrame(c, t, mVVector(0, 0, 1) * t));
        m_teeth.push_back(std::move(tooth));
    }

    mVJaw m_jaw;
    std::vector<std::unique_ptr<mVTooth>> m_teeth;
};
} // namespace gum_test
