#pragma once
// The jaw-motion recording of the sample case: the lower jaw at rest and its chewing, opening,
// lateral, forward and backward movements about a known hinge axis, recorded in coordinates of
// the tracker's own, with a move matrix that is not the identity.

#include "math/mVMatrix.h"
#include "math/mVPoint.h"

#include <string>

namespace mVSampleTrackJaw
{
// The bytes of the jaw-motion file ("mvj", no frame). Same every time.
std::string Bytes();
// Writes Bytes() to Path(caseFolder); false when it cannot be written whole.
bool Write(const std::string& caseFolder);
// "<caseFolder>/<PatientNo>-<CaseNo>.mvj".
std::string Path(const std::string& caseFolder);
// The hinge axis the movements turn about, in the record's registered frame: the condyle
// points an estimate of that axis gives (half distance 70 mm).
void HingeCondyles(mVPoint& a, mVPoint& b);
// The matrix the file carries after the movements.
mVMatrix MoveMatrix();
} // namespace mVSampleTrackJaw
