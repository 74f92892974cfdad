/*
 * Answers shadow queries against a flat list of world-space triangles, with no spatial structure:
 * each query tests every triangle. Refresh walks the linked objects, their surfaces and each
 * surface's triangle-list mesh. It moves the corners to world space by the object's matrix and
 * stores with each triangle its edges, its surface's transparency and diffuse colour, and its
 * mesh. GatherOncePerFrame calls Refresh before the public queries when CheckRenderCount reports a
 * new frame or nothing has been gathered yet. CheckShadowRay combines Crossing, a segment-triangle
 * intersection, with FacesStart for optional culling.
 */
#include "brute_force_octree.h"

#include "outside/surface_channel.h"
#include "scene/channel_records.h"
#include "scene/object_channel.h"
#include "scene/object_data_channel.h"

namespace {

// Crossings within this fraction of the segment from either end are ignored, so geometry touching
// the start point or the end point does not count.
constexpr float kEndTolerance = 0.0001f;
// Meshes whose polygon type is anything other than this are skipped in Refresh.
constexpr int kTriangleList = 4;

// The arithmetic of D3DXVec3Dot and D3DXVec3Cross, in their order, inline: the test below runs for
// every triangle and every shadow ray.
inline float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

}  // namespace

// The segment parameter where origin + segment·t crosses the triangle, or a negative value.
float BruteForceOctree::Crossing(const D3DXVECTOR3& origin, const D3DXVECTOR3& segment, const Triangle& k) {
    // Solves origin + segment·t = corner0 + b1·edge1 + b2·edge2 by Cramer's rule, sharing the
    // cross products p and q between the three unknowns.
    const D3DXVECTOR3 p = Cross(segment, k.edge2);
    const float det = Dot(k.edge1, p);
    // Zero when the segment runs parallel to the triangle's plane or the triangle is degenerate,
    // so there is no single crossing.
    if (det == 0.0f) return -1.0f;
    const D3DXVECTOR3 s = origin - k.corner[0];
    const float b1 = Dot(s, p) / det;
    // b1 and b2 weight corners 1 and 2, and the point is inside only when both are at least 0 and
    // their sum is at most 1.
    if (b1 < 0.0f || b1 > 1.0f) return -1.0f;
    const D3DXVECTOR3 q = Cross(s, k.edge1);
    const float b2 = Dot(segment, q) / det;
    if (b2 < 0.0f || b1 + b2 > 1.0f) return -1.0f;
    // t is in segment lengths, for example origin (0,0,-1) and segment (0,0,2) against a triangle
    // in the plane z=0 give 0.5. Values below 0 or above 1 are returned as they are, and the
    // caller filters them.
    return Dot(k.edge2, q) / det;
}

// True when the triangle's front (the side from which its corners run clockwise) faces the start
// of the segment, that is, away from the light at its end.
bool BruteForceOctree::FacesStart(const D3DXVECTOR3& segment, const Triangle& k) {
    const D3DXVECTOR3 front = Cross(k.edge1, k.edge2);  // left-handed: points to the front
    // For example, segment (0,5,0) up to a light and front normal (0,-2,0) give -10, so the
    // triangle faces the start.
    return Dot(front, segment) < 0.0f;
}

BruteForceOctree::BruteForceOctree() {
    SetChannelName("DX8 OctTree");
    SetChildCreationCount(1);
    // One list link, whose entries must be 3D object channels.
    SetChildCreateType(scene::MakeSingleLink(-1, "Objects", "DX8 3D Object", KRO_OBJECT_CHANNEL_GUID, false),
                       kObjectsLink);
}

void BruteForceOctree::Refresh() {
    // Rebuilt from scratch, so objects that were unlinked or moved since the last gathering leave
    // nothing behind.
    triangles.clear();
    // Set before the walk, so an empty scene is not gathered again on every query of the same
    // frame.
    gathered = true;
    const int objectCount = GetChildLinkPositionCount(kObjectsLink);
    for (int i = 0; i < objectCount; ++i) {
        auto* object =
            ChannelOfType<Kro_DX8_ObjectChannel>(GetChildFromLinkPosition(kObjectsLink, i), KRO_OBJECT_CHANNEL_GUID);
        // Empty entries and entries of the wrong type are skipped here, and so are surfaces and
        // meshes of the wrong type below.
        if (!object) continue;
        const D3DXMATRIX matrix = object->GetObjectMatrix();
        const int surfaces = object->GetSurfaceCount();
        for (int s = 0; s < surfaces; ++s) {
            auto* surface = ChannelOfType<Kro_DX8_SurfaceChannel>(object->Getsurface(s), KRO_DX8_SURFACE_GUID);
            if (!surface) continue;
            auto* mesh = surface->GetChildOfType<Kro_DX8_ObjectDataChannel>(Kro_DX8_SurfaceChannel::kObjectData,
                                                                            KRO_OBJECT_DATA_CHANNEL_GUID);
            if (!mesh) continue;
            // A mesh that builds its data itself (a primitive) does so now, before it is read.
            mesh->UpdateData();
            if (mesh->GetPolygonType() != kTriangleList) continue;
            const D3DCOLORVALUE diffuse = surface->GetDiffuseColor();
            // The surface fields are filled once and copied with each push; only the corners and
            // edges change per triangle.
            Triangle triangle{};
            triangle.owner = mesh;
            triangle.transparent = surface->GetIfTransparent();
            triangle.tint[0] = diffuse.r;
            triangle.tint[1] = diffuse.g;
            triangle.tint[2] = diffuse.b;
            triangle.alpha = diffuse.a;
            // Every three indices make one triangle, and one or two indices left over are dropped:
            // 7 indices give the triangles at 0 and 3 only.
            for (int t = 0; t + 2 < mesh->GetIndexCount(); t += 3) {
                for (int k = 0; k < 3; ++k) {
                    D3DXVECTOR3 local = mesh->GetVertexPosition(mesh->GetIndexes(static_cast<unsigned long>(t + k)));
                    D3DXVec3TransformCoord(&triangle.corner[k], &local, &matrix);
                }
                // Cached so that each query does no subtraction per triangle.
                triangle.edge1 = triangle.corner[1] - triangle.corner[0];
                triangle.edge2 = triangle.corner[2] - triangle.corner[0];
                triangles.push_back(triangle);
            }
        }
    }
}

void BruteForceOctree::GatherOncePerFrame() {
    if (CheckRenderCount() || !gathered) Refresh();
}

int BruteForceOctree::GetTriangleCount() {
    GatherOncePerFrame();
    return static_cast<int>(triangles.size());
}

bool BruteForceOctree::CheckShadowRay(D3DXVECTOR3 from, D3DXVECTOR3 to, D3DXVECTOR3, float* colour,
                                      Kro_DX8_ObjectDataChannel* receiver) {
    // With no colour buffer there is nowhere to report, so nothing is tested.
    if (!colour) return false;
    GatherOncePerFrame();
    const D3DXVECTOR3 segment = to - from;
    // The fraction of light still passing starts from the blocked part already in colour[3]. For
    // example, 0.2 already blocked and two crossings at alpha 0.5 give 0.8·0.5·0.5 = 0.2 passing,
    // so colour[3] ends at 0.8.
    float passes = 1.0f - colour[3];
    bool crossed = false;
    for (const Triangle& triangle : triangles) {
        // With culling on, the receiver's own triangles and those whose front faces the start are
        // skipped before any intersection work.
        if (useShadowCulling && (triangle.owner == receiver || FacesStart(segment, triangle))) continue;
        const float t = Crossing(from, segment, triangle);
        // Written as a negation so that a NaN t is skipped too.
        if (!(t > kEndTolerance && t < 1.0f - kEndTolerance)) continue;
        crossed = true;
        // An opaque crossing ends the search at once, with the tint left as it was.
        if (!triangle.transparent) {
            colour[3] = 1.0f;
            return true;
        }
        // For example, a red (1,0,0) surface followed by a yellow (1,1,0) one leaves only red.
        for (int j = 0; j < 3; ++j) colour[j] *= triangle.tint[j];
        passes *= 1.0f - triangle.alpha;
    }
    colour[3] = 1.0f - passes;
    // With no crossing, colour[3] is only written back from passes and the tint is untouched.
    return crossed;
}
