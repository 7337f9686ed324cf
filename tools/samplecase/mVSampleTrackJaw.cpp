#include "tools/samplecase/mVSampleTrackJaw.h"

#include "core/model/mVFileGuard.h"
#include "math/mVFrame.h"
#include "math/mVStreamIO.h"
#include "tools/samplecase/mVSampleCase.h"

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <utility>
#include <vector>

namespace
{
using Sample = std::vector<mVPoint>;

constexpr double kDegree = mVPi / 180.0;

// The jaw-motion record's reference points: the lower jaw at rest, registered.
const mVPoint kRest[5] = {{-14.612, -117.915, -27.785},
                          {3.385, -118.384, -27.412},
                          {-4.956, -111.43, -27.33},
                          {-15.268, -103.87, -27.269},
                          {6.723, -104.554, -26.817}};

struct Axes
{
    mVFrame frame; // the reference frame of the rest points
    mVPoint pivot; // a point of the hinge axis, which runs along the frame's X axis
};

// The hinge axis lies 3 mm behind and 2 mm below the default axis that the anatomical
// proportions give (within reach of the estimate).
Axes HingeAxes()
{
    const std::unique_ptr<mVFrame> frame = mVFrame::ThreePoint(kRest[0], kRest[1], kRest[2]);
    const double reach = 101.6 * std::cos(30.0 * kDegree);
    const mVPoint centre = kRest[2] + frame->DirY() * (35.0 + reach * std::cos(26.0 * kDegree)) +
                           frame->DirZ() * (reach * std::sin(26.0 * kDegree));
    return {*frame, centre + frame->DirY() * 3.0 - frame->DirZ() * 2.0};
}

mVMatrix Rigid(const mVVector& axis, double degrees, const mVVector& shift)
{
    const mVMatrix r = mVMatrix::s_GetRotationMatrix(axis, degrees * kDegree);
    mVMatrix m(4, 4);
    m.SetIdentity();
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m[i][j] = r[i][j];
        m[i][3] = shift[i];
    }
    return m;
}

// The rest points turned about the hinge by degrees and then shifted by shift.
Sample Pose(const Axes& axes, double degrees, const mVVector& shift)
{
    const mVMatrix turn = mVMatrix::s_GetRotationMatrix(axes.frame.DirX(), degrees * kDegree);
    Sample sample;
    for (const mVPoint& p : kRest)
        sample.push_back(axes.pivot + turn * (p - axes.pivot) + shift);
    return sample;
}

// Out to the far pose in steps and back: angle and shift grow together.
std::vector<Sample> Stroke(const Axes& axes, int steps, double degrees, const mVVector& shift,
                           int cycles)
{
    std::vector<Sample> samples;
    for (int c = 0; c < cycles; ++c)
        for (int i = 0; i < 2 * steps; ++i)
        {
            const double t = (i <= steps ? i : 2 * steps - i) / static_cast<double>(steps);
            samples.push_back(Pose(axes, degrees * t, shift * t));
        }
    samples.push_back(Pose(axes, 0.0, mVVector(0, 0, 0)));
    return samples;
}

void WriteText(std::ostream& out, const std::string& text)
{
    mVFileGuard::WriteString(out, text);
}
} // namespace

namespace mVSampleTrackJaw
{
std::string Bytes()
{
    const Axes axes = HingeAxes();
    const mVVector x = axes.frame.DirX(), y = axes.frame.DirY(), z = axes.frame.DirZ();
    std::vector<std::pair<std::string, std::vector<Sample>>> motions = {
        {"Upper", std::vector<Sample>(3, Pose(axes, 0.0, z * 2.5))},
        {"Lower", std::vector<Sample>(3, Pose(axes, 0.0, mVVector(0, 0, 0)))},
        {"Chew", Stroke(axes, 8, 12.0, mVVector(0, 0, 0), 3)},
        {"Open", Stroke(axes, 25, 25.0, y * 1.5, 1)},
        {"Left", Stroke(axes, 15, 3.0, x * -5.0, 1)},
        {"Right", Stroke(axes, 15, 3.0, x * 5.0, 1)},
        {"Front", Stroke(axes, 15, 4.0, y * -6.0, 1)},
        {"Retraction", Stroke(axes, 8, 1.0, y * 1.5, 1)}};

    // The tracker's own coordinates: turned and shifted against the registered frame.
    const mVMatrix recording = Rigid(mVVector(0, 0, 1), 20.0, mVVector(3, -8, 12));
    std::ostringstream out;
    mVStreamIO::Write(out, int32_t{1});
    mVStreamIO::Write(out, static_cast<int32_t>(motions.size()));
    for (const auto& [name, samples] : motions)
    {
        WriteText(out, name);
        mVStreamIO::Write(out, static_cast<int32_t>(samples.size()));
        for (const Sample& sample : samples)
            for (const mVPoint& p : sample)
                (recording * p).Write(out);
    }
    mVFileGuard::WriteFlag(out, true);
    for (const char* text :
         {mVSampleCase::PatientNo, mVSampleCase::PatientName, mVSampleCase::CaseNo, "", "", ""})
        WriteText(out, text);
    MoveMatrix().Write(out);
    return out.str();
}

bool Write(const std::string& caseFolder)
{
    const std::string bytes = Bytes();
    std::ofstream out(Path(caseFolder), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return static_cast<bool>(out);
}

std::string Path(const std::string& caseFolder)
{
    return caseFolder + "/" + mVSampleCase::PatientNo + "-" + mVSampleCase::CaseNo + ".mvj";
}

void HingeCondyles(mVPoint& a, mVPoint& b)
{
    const Axes axes = HingeAxes();
    a = axes.pivot + axes.frame.DirX() * 70.0;
    b = axes.pivot - axes.frame.DirX() * 70.0;
}

mVMatrix MoveMatrix()
{
    // Not the identity: the jaw-motion page places the movements through its inverse.
    return Rigid(mVVector(0, 0, 1), 8.0, mVVector(-2.0, -96.0, -30.0));
}
} // namespace mVSampleTrackJaw
