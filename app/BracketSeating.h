#pragma once
// Placing brackets and frames on a tooth surface, and the side rule of the adjustment
// commands. Pure geometry on the case model: no view or GL context is needed.

#include <string>

class mVBracket;
class mVFrame;
class mVMesh;

// Moves the bracket along its base normal until its base touches its tooth (0.7 deeper for
// the systems "Valdrino-C" and "Valdrino-M"). False, bracket unchanged, when fewer than half
// of the base vertices hit the tooth, or without a bracket, shape or tooth.
bool SeatBracket(mVBracket* bracket, const std::string& systemName);

// Puts frame onto the mesh surface along its Z axis, Z then the surface normal there. False,
// frame unchanged, when the axis hits no crown face facing along Z or no plane fits.
bool PlaceFrameOnSurface(mVMesh* mesh, mVFrame& frame);

// The adjustment commands' positive flag for the tooth with FDI number fdi: handles whose
// direction is mirrored on that side of the arch invert it.
bool MirrorPositive(int fdi, int index, bool translate, bool positive);
