#pragma once
// Independent checks computed by CGAL; kept behind plain functions so that only one test
// source compiles CGAL's headers.

#include "core/mesh/mVMesh.h"

// Closed (every edge shared by two faces) as CGAL's surface mesh sees it.
bool CgalIsClosed(const mVMesh& mesh);
// Closed and outward oriented (positive enclosed volume).
bool CgalIsClosedOutward(const mVMesh& mesh);
// Triangle-triangle intersection, touching and coplanar contacts included.
bool CgalTrianglesIntersect(const mVPoint a[3], const mVPoint b[3]);
