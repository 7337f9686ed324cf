#pragma once
// The triangle mesh entity: vertex, edge and face arrays addressed by position (ids), edges
// derived from the faces. Removing an element moves the last one into its place, so ids held
// outside the mesh are valid only until the next removal.

#include "core/mVCoreExport.h"
#include "core/mesh/mVEdge.h"
#include "core/mesh/mVEdgePoint.h"
#include "core/mesh/mVEntity.h"
#include "core/mesh/mVFace.h"
#include "core/mesh/mVVertex.h"
#include "kit/mVColor.h"
#include "math/mVMatrix.h"

#include <atomic>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class mVFrame;
class mVLine;
class mVPlane;

class MV_CORE_EXPORT mVMesh : public mVEntity
{
public:
    // A new entity id, empty arrays, update flag set, 4x4 identity matrix.
    mVMesh();
    // Same id, arrays and colours copied, update flag set, matrix empty.
    mVMesh(const mVMesh& other);
    // State, id, box, arrays, update flag and colours; the matrix stays.
    mVMesh& operator=(const mVMesh& other);
    ~mVMesh() override;

    ObjectType GetObjectType() const override { return MESH_TYPE; }
    // Box of all vertex positions (isolated ones count); unchanged without vertices.
    void CalculateBox() override;
    // The mesh record; 16-bit ids for counts below 65536.
    void Write(std::ostream& out, int32_t version) const override;
    // Reads the mesh record into this (newly constructed) mesh, derives edges and normals.
    // A record with negative counts, counts the stream cannot hold, ids that are not their
    // positions or faces with invalid or repeated vertex ids fails: false, the stream in its
    // failed state (the reason in one debug line) and the mesh unchanged.
    bool Read(std::istream& in, int32_t version, mVModel* model) override;
    // Positions as points, normals as vectors (renormalised), then the box; the matrix field
    // does not change.
    virtual void Transform(const mVMatrix& m);

    // --- construction ---
    // Copies vertices, faces, edges, box and colours; state, id, flags and matrix stay.
    void CopyGeometry(const mVMesh& other);
    // The same, taking other's arrays and colours instead of copying them; other is left
    // without geometry.
    void MoveGeometry(mVMesh&& other);
    // Empties the arrays; colours, box and matrix stay.
    void ClearData();
    // Replaces vertices and faces, derives edges and normals; expects a mesh without edges.
    void Set(const std::vector<mVVertex>& vertices, const std::vector<mVFace>& faces);
    // Reserves capacity; counts of zero or less leave that array alone.
    void AllocateMemory(int32_t vertexCount, int32_t faceCount, int32_t edgeCount);

    // --- element access (ids are not checked) ---
    mVVertex& GetVertex(int32_t id)
    {
        Touch();
        return m_vertices[static_cast<size_t>(id)];
    }
    const mVVertex& GetVertex(int32_t id) const { return m_vertices[static_cast<size_t>(id)]; }
    mVEdge& GetEdge(int32_t id)
    {
        Touch();
        return m_edges[static_cast<size_t>(id)];
    }
    const mVEdge& GetEdge(int32_t id) const { return m_edges[static_cast<size_t>(id)]; }
    mVFace& GetFace(int32_t id)
    {
        Touch();
        return m_faces[static_cast<size_t>(id)];
    }
    const mVFace& GetFace(int32_t id) const { return m_faces[static_cast<size_t>(id)]; }
    std::vector<mVVertex>& GetVertices()
    {
        Touch();
        return m_vertices;
    }
    const std::vector<mVVertex>& GetVertices() const { return m_vertices; }
    std::vector<mVEdge>& GetEdges()
    {
        Touch();
        return m_edges;
    }
    const std::vector<mVEdge>& GetEdges() const { return m_edges; }
    std::vector<mVFace>& GetFaces()
    {
        Touch();
        return m_faces;
    }
    const std::vector<mVFace>& GetFaces() const { return m_faces; }
    int32_t GetVertexCount() const { return static_cast<int32_t>(m_vertices.size()); }
    int32_t GetEdgeCount() const { return static_cast<int32_t>(m_edges.size()); }
    int32_t GetFaceCount() const { return static_cast<int32_t>(m_faces.size()); }
    bool IsValidVtx(int32_t id) const { return id >= 0 && id < GetVertexCount(); }
    bool IsValidEdge(int32_t id) const { return id >= 0 && id < GetEdgeCount(); }
    bool IsValidFace(int32_t id) const { return id >= 0 && id < GetFaceCount(); }
    bool IsEmpty() const { return m_vertices.empty(); }
    // Changes whenever the vertices, edges or faces may have changed: with every editing
    // function and every mutable access. Values derived from the mesh are kept against it,
    // so a reference from a mutable access is not written through after the revision is read.
    // Reading it may count it up: one reader at a time.
    uint64_t GetRevision() const
    {
        if (m_changed.exchange(false, std::memory_order_relaxed))
            ++m_revision;
        return m_revision;
    }
    mVMesh& get()
    {
        Touch();
        return *this;
    }

    // Plain data kept with the mesh; no operation reads it.
    const mVMatrix& GetMatrix() const { return m_matrix; }
    void SetMatrix(const mVMatrix& m) { m_matrix = m; }
    // Tells the renderer to rebuild its vertex buffers.
    bool IsUpdateVBO() const { return m_bUpdateVBO; }
    void SetUpdateVBO(bool on) { m_bUpdateVBO = on; }

    // Colours keyed by vertex and face id.
    const std::map<int32_t, mVColor>& GetVtxColor() const { return m_vertexColors; }
    const std::map<int32_t, mVColor>& GetFaceColor() const { return m_faceColors; }
    void SetVertexColor(const std::map<int32_t, mVColor>& colors);
    // Keeps an existing entry for that face.
    void AddFaceColor(int32_t faceId, const mVColor& color) { m_faceColors.emplace(faceId, color); }
    bool IsColorMesh() const { return !m_vertexColors.empty(); }
    bool IsColored() const { return !m_vertexColors.empty() || !m_faceColors.empty(); }

    // --- adding elements ---
    // Append copies unchanged; the caller keeps ids and links consistent.
    void AppendVertex(const mVVertex& vertex)
    {
        Touch();
        m_vertices.push_back(vertex);
    }
    void AppendEdge(const mVEdge& edge)
    {
        Touch();
        m_edges.push_back(edge);
    }
    void AppendFace(const mVFace& face)
    {
        Touch();
        m_faces.push_back(face);
    }
    // Appends a vertex and returns its id.
    int32_t AddVertex(const mVPoint& p);
    int32_t AddVertex(const mVPoint& p, float u, float v);
    // Adds a face and its missing edges; false (mesh unchanged) for an invalid or repeated
    // vertex id or a side whose edge already has two faces. The normal is not computed.
    bool AddFace(int32_t a, int32_t b, int32_t c, FaceStyle_e style);
    bool AddFace(const int32_t ids[3], FaceStyle_e style);
    // Derives the edges of all faces in face order (for new meshes without edges).
    void CalculateEdgeFromFaceAndVertex();

    // --- normals and placement ---
    // normalise((p1 - p0) x (p2 - p1)); a degenerate face gets (1, 0, 0).
    void CalculateFaceNormal(const std::vector<int32_t>& faceIds);
    void CalculateFaceNormal();
    // One vertex, or all when id is -1; other invalid ids do nothing. No box update.
    void TransformGeoPos(const mVMatrix& m, int32_t vertexId);
    // One face normal, or all when id is -1; other invalid ids do nothing.
    void TransformFaceNormal(const mVMatrix& m, int32_t faceId);
    // False for an id outside the array.
    bool SetVertex(int32_t id, const mVPoint& p);
    // Copies the positions when the counts match and the mesh is not empty.
    void SetVertices(const std::vector<mVVertex>& vertices);

    // --- removal (ids not checked; callers pass valid ones) ---
    // Removes a face, the edges only it used and, when the flag is set, the vertices it
    // leaves isolated. Returns true.
    bool RemoveFace(int32_t faceId, bool removeIsolatedVertices);
    // The same, always removing newly isolated vertices except those in keep.
    bool RemoveFace(int32_t faceId, const std::set<int32_t>& keep);
    // False when the vertex has edges; otherwise removes it and its colour entry.
    bool RemoveIsolatedVtx(int32_t vertexId);
    // Removes every isolated vertex.
    void RemoveIsolatedVtx();

    // --- topology queries (ids not checked) ---
    // The edge joining a and b in either direction, or -1.
    int32_t GetEdgeIdFromVertex(int32_t a, int32_t b) const;
    // The face of edge a-b whose third vertex is c, or -1.
    int32_t GetFaceIdFromVertex(int32_t a, int32_t b, int32_t c) const;
    int32_t GetCommonFace(int32_t edge1, int32_t edge2) const;
    int32_t GetCommonVtx(int32_t edge1, int32_t edge2) const;
    // Replaces out by the other ends of the near edges, in near-edge order.
    void GetAdjacentVertices(int32_t vertexId, std::vector<int32_t>& out) const;
    // Unordered: out replaced by the ascending distinct faces around the vertex. Ordered:
    // one fan appended in order across shared edges; the walk is bounded by the face count.
    void GetAdjacentFaces(int32_t vertexId, std::vector<int32_t>& out, bool ordered) const;
    // Walks around the vertex from edge across faces; returns edgeId when the walk comes back
    // around, the boundary edge ending the fan otherwise, -1 when edgeId has no face or the
    // fan is broken (a -1 link, or no end within the face count).
    int32_t TraverseAroundVertex(int32_t vertexId, int32_t edgeId) const;
    bool IsBoundaryVertex(int32_t vertexId) const;
    // Fewer than three boundary near edges.
    bool IsManifoldVertex(int32_t vertexId) const;
    // No boundary edge.
    bool IsClosure() const;

    // --- geometric operations ---
    // Appends one list per connected section curve (open ones first); closed ones end with a
    // copy of their first point.
    void Intersect(const mVPlane& plane, std::vector<std::vector<mVEdgePoint>>& cuts) const;
    // Unbounded line against one face; false when parallel (|det| < 1e-4) or missed.
    bool IntersectFaceWithLine(int32_t faceId, const mVLine& line, mVPoint& out) const;
    // Nearest vertex id and its distance; -1 and the largest double for an empty mesh.
    int32_t NearestVxtId(const mVPoint& p, double& distance) const;
    double GetFaceArea(int32_t faceId) const;
    // Mean edge length; not a number without edges.
    double CalculateAveEdgeLength() const;
    // Mean of all vertices, or of the vertices of non-gum faces; not a number when empty.
    mVPoint GetBaryCentre(bool crownOnly) const;
    // Normalised mean of the normals of the faces around the vertex.
    mVVector GetVertexNormal(int32_t vertexId) const;
    // Appends x, y, z of every vertex and the three vertex ids of every face.
    void GetGeometry(std::vector<double>& coords, std::vector<int32_t>& ids) const;
    // Connected groups of the given elements, seed first, then breadth-first.
    void GroupByEdge(const std::set<int32_t>& edges,
                     std::vector<std::vector<int32_t>>& groups) const;
    void GroupByFace(const std::vector<int32_t>& faces,
                     std::vector<std::vector<int32_t>>& groups) const;
    void GroupByVertex(const std::vector<int32_t>& vertices,
                       std::vector<std::vector<int32_t>>& groups) const;
    // New mesh of the listed faces (style 0, normals computed, box zero); newToOld is
    // replaced by new vertex id -> old vertex id.
    std::unique_ptr<mVMesh> CreateSubMesh(const std::vector<int32_t>& faces,
                                          std::map<int32_t, int32_t>& newToOld) const;
    // A box of the given extents centred on the frame's origin along its axes; normals point
    // out for a right-handed unit frame. Box of the entity not computed.
    static std::unique_ptr<mVMesh> CreateBoxMesh(const mVFrame& frame, const double extents[3]);
    // The first three values are the extents; fewer than three give null.
    static std::unique_ptr<mVMesh> CreateBoxMeshWrapper(const mVFrame& frame,
                                                        std::vector<double> extents);
    // Welds points equal within 1e-7 (numbered by first appearance), makes a face of every
    // consecutive triple with three distinct vertices. Called on an empty mesh; true.
    bool CreateFromPolygonSoup(const std::vector<mVPoint>& points);
    // Appends other's faces; otherToThis maps other's vertex ids to this mesh's (pairs given
    // beforehand weld vertices). Returns true.
    bool MergeMesh(const mVMesh* other, std::map<int32_t, int32_t>& otherToThis);
    // Scales about the centre of the current (possibly stale) box, then recomputes the box.
    void Scale(double factor);
    // Binary STL with each face's stored normal. True when the file was written completely;
    // on failure no partial file is left and a previous file at path is kept.
    bool SaveAsStlFile(const std::string& path) const;

    // --- editing and repair (mVMeshRepair.cpp) ---
    // Reorients the listed faces to agree with the first unlisted neighbour that reaches
    // them; unlisted faces never change.
    void AdjustFaceNormal(const std::vector<int32_t>& faceIds);
    // Appends every boundary loop as vertex ids (a closed loop does not repeat its first
    // vertex; a chain ending at a dead end is appended open).
    void FindHoles(std::vector<std::vector<int32_t>>& loops) const;
    // Appends the boundary loop through vertexId; false (list unchanged) when the vertex is
    // on no boundary edge or is not a vertex of the mesh.
    bool FindHoleBySeedVtx(int32_t vertexId, std::vector<int32_t>& loop) const;
    // The boundary edge at vertexId, among the candidate pairs and not in used, on the far
    // side of edgeId from partnerEdgeId that makes the smallest angle with edgeId; -1.
    int32_t FindBorderGapPairEdge(int32_t vertexId, int32_t edgeId, int32_t partnerEdgeId,
                                  const std::vector<std::pair<int32_t, int32_t>>& candidates,
                                  const std::set<int32_t>& used) const;
    // Repairs vertices where several fans meet, by removing all their faces (true) or by
    // joining the fans with new faces (false).
    void MakeManifold(bool remove);
    // Moves the vertices around vertexId within radius of its normal axis toward their
    // neighbours' mean; nothing for an invalid seed or a non-positive radius or strength.
    // Normals and box are not recomputed.
    void Smooth(int32_t vertexId, double radius, double strength);
    // Thickens an open surface by distance * direction into a closed solid whose starting
    // surface faces away from direction.
    void Extrude(const mVVector& direction, double distance);
    // Keeps the side the plane's normal points to; the other side goes to out when it is not
    // null. Nothing happens when the plane misses the mesh.
    void Trim(const mVPlane& plane, mVMesh* out);
    // Replaces faces by those reachable from vertexId without crossing the barrier edges;
    // empty for an invalid vertex or one without faces.
    void CollectPatchFaces(int32_t vertexId, const std::vector<int32_t>& barrierEdges,
                           std::vector<int32_t>& faces) const;

private:
    // A relaxed store: as cheap as a plain one in the loops over elements that the accessors
    // serve, and defined when threads reach one mesh through mutable accessors at once.
    void Touch() { m_changed.store(true, std::memory_order_relaxed); }
    bool SwapVertex(int32_t i, int32_t j);
    bool SwapEdge(int32_t i, int32_t j);
    bool SwapFace(int32_t i, int32_t j);
    // Appends a new edge a-b with first face f, or makes f the second face of the existing
    // one; returns the edge id.
    int32_t LinkSide(int32_t a, int32_t b, int32_t f);
    bool RemoveFaceImpl(int32_t faceId, bool removeVertices, const std::set<int32_t>* keep);
    // CalculateEdgeFromFaceAndVertex for a mesh without edges: one pass over a table of
    // sides filed by their lower vertex, then the edges and near-edge lists at their exact
    // sizes. sidesAbove[v + 1] holds the number of face sides whose lower vertex is v.
    void DeriveFreshEdges(std::vector<int32_t> sidesAbove);

    std::vector<mVVertex> m_vertices;
    std::vector<mVEdge> m_edges;
    std::vector<mVFace> m_faces;
    bool m_bUpdateVBO = true;
    std::map<int32_t, mVColor> m_vertexColors;
    std::map<int32_t, mVColor> m_faceColors;
    mVMatrix m_matrix;
    mutable uint64_t m_revision = 0;
    mutable std::atomic<bool> m_changed{false};
};
