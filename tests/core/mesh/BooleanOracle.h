#pragma once
// The boolean of two closed meshes computed by CGAL's corefinement, kept behind plain
// functions so that only one test source compiles CGAL's headers.

#include "core/mesh/mVMesh.h"

// 0 union, 1 target minus tool, 2 intersection. False when CGAL cannot build the result.
bool CgalBooleanVolume(const mVMesh& target, const mVMesh& tool, int operation, double& volume);
