// The collision object's segment query: a segment from origin to origin + direction, tested
// against the cells of the tree (Woo's ray-box test with a length limit) and the triangles of the
// leaves it reaches (the two-sided Moller-Trumbore test).
#include <cmath>

#include "physics/collision_object.h"
#include "vector_ops.h"

using collision::Axis;
using collision::Cross;
using collision::Dot;
using collision::Length;

namespace {
// A determinant below this, once its sign is made positive, means the segment runs nearly parallel
// to the triangle's plane, and the triangle is skipped. The determinant grows with the segment's
// length.
constexpr float kDeterminantTolerance = 0.0001f;
// Slack on each face of a cell, so a segment entering along an edge or a corner still meets the
// cell.
constexpr float kFaceTolerance = 0.00001f;
}  // namespace

// Tests the segment in object space, through the inverse of the object's world matrix, and maps
// the hit back. It returns 0 for no child, a singular matrix or no tree, -1 for no hit, and
// otherwise the world distance from origin to hit.
float Kro_DX8_CollisionObject::GetRayCollision(D3DXVECTOR3 origin, D3DXVECTOR3 direction, D3DXVECTOR3* hitPoint,
                                              D3DXVECTOR3* hitNormal, bool nearest) {
    D3DXVECTOR3 end = origin + direction;
    float best = -1.0f;
    if (!GetChild(0)) return 0.0f;
    D3DXMATRIX world = GetObjectWorld();
    D3DXMATRIX inverse;
    // An object matrix without inverse has no object space to test in: answered as no object.
    if (!D3DXMatrixInverse(&inverse, nullptr, &world)) return 0.0f;
    D3DXVECTOR3 localOrigin, localEnd;
    D3DXVec3TransformCoord(&localOrigin, &origin, &inverse);
    D3DXVec3TransformCoord(&localEnd, &end, &inverse);
    // This length is in object units, so under a scaled matrix it differs from the world length.
    D3DXVECTOR3 localDirection = localEnd - localOrigin;
    float length = Length(localDirection);
    if (!EnsureTree() || !root) return 0.0f;
    // Without the caller's out-arguments the hit is still found; it is only not reported.
    D3DXVECTOR3 point, normal;
    // best starts at -1 and every leaf writes into it; point and normal hold the hit that set the
    // latest best.
    GetRayCollisionWithNode(&localOrigin, &localDirection, length, root, best, &point, &normal, nearest);
    if (best == -1.0f) return -1.0f;
    D3DXVECTOR3 worldPoint, worldNormal;
    D3DXVec3TransformCoord(&worldPoint, &point, &world);
    D3DXVec3TransformNormal(&worldNormal, &normal, &world);
    if (hitPoint) *hitPoint = worldPoint;
    if (hitNormal) *hitNormal = worldNormal;
    // The distance is measured again in world space, so the answer is in world units whatever the
    // object's scale.
    return Length(worldPoint - origin);
}

// Returns -1 for a missed cell or a cell with no hit. In nearest mode an inner node returns its
// upper child's result, so a lower hit can come back as -1 while best still holds it;
// GetRayCollision reads best.
float Kro_DX8_CollisionObject::GetRayCollisionWithNode(D3DXVECTOR3* origin, D3DXVECTOR3* direction, float length,
                                                      BSPTree* node, float& best, D3DXVECTOR3* hitPoint,
                                                      D3DXVECTOR3* hitNormal, bool nearest) {
    if (!node || !LinePieceAABB(&node->boxMin, &node->boxMax, origin, direction, length)) return -1.0f;
    if (!node->leaf) {
        float result = -1.0f;
        if (node->lower) {
            result = GetRayCollisionWithNode(origin, direction, length, node->lower, best, hitPoint, hitNormal, nearest);
            // Without nearest, the first hit found ends the whole search, and the lower child is
            // tried before the upper.
            if (!nearest && result != -1.0f) return result;
        }
        if (node->upper)
            result = GetRayCollisionWithNode(origin, direction, length, node->upper, best, hitPoint, hitNormal, nearest);
        return result;
    }
    float result = -1.0f;
    const D3DXVECTOR3 end = *origin + *direction;
    for (int i = 0; i < node->polygonCount; ++i) {
        PolygonInfoItem* polygon = GetPolygonInfoItem(static_cast<unsigned long>(node->polygons[i]));
        if (!polygon) continue;
        const D3DXVECTOR3& e1 = polygon->edge1;
        const D3DXVECTOR3& e2 = polygon->edge2;
        D3DXVECTOR3 p = Cross(*direction, e2);
        float det = Dot(e1, p);
        D3DXVECTOR3 s;
        // Negating s together with det keeps u and v of the same sign for a triangle seen from
        // behind, so both faces are hit; for example, a det of -0.5 becomes 0.5.
        if (det > 0) {
            s = *origin - polygon->vertex[0];
        } else {
            s = polygon->vertex[0] - *origin;
            det = -det;
        }
        if (det < kDeterminantTolerance) continue;
        float u = Dot(s, p);
        // u and v are barycentric weights times det, so the point is inside when u >= 0, v >= 0
        // and u + v <= det.
        if (u < 0 || u > det) continue;
        D3DXVECTOR3 q = Cross(s, e1);
        float v = Dot(*direction, q);
        if (v < 0 || u + v > det) continue;
        float inverseDet = 1.0f / det;
        D3DXVECTOR3 hit = polygon->vertex[0] + (polygon->vertex[1] - polygon->vertex[0]) * (u * inverseDet) +
                          (polygon->vertex[2] - polygon->vertex[0]) * (v * inverseDet);
        // No ray parameter is computed here: a point of the line within length of both ends lies
        // on the segment. For example, with length 10, a hit 12 from the origin fails.
        if (Length(end - hit) > length || Length(*origin - hit) > length) continue;
        float dist = Length(*origin - hit);
        if (!nearest) {
            best = dist;
            if (hitPoint) *hitPoint = hit;
            if (hitNormal) *hitNormal = polygon->normal;
            return dist;
        }
        // The strict < keeps the earlier triangle when two distances are equal.
        if (best == -1.0f || dist < best) {
            best = dist;
            if (hitPoint) *hitPoint = hit;
            if (hitNormal) *hitNormal = polygon->normal;
            result = dist;
        }
    }
    return result;
}

// Woo's test works per axis: where the origin lies outside the slab, the distance to the near face
// is taken as a fraction of direction. The largest of these picks the entry face; for example,
// origin x -2, face 0 and direction x 4 give 0.5.
bool Kro_DX8_CollisionObject::LinePieceAABB(D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax, D3DXVECTOR3* origin,
                                            D3DXVECTOR3* direction, float length) {
    bool inside = true;
    D3DXVECTOR3 candidate(0.0f, 0.0f, 0.0f);
    // -1 marks an axis whose slab holds the origin, or one outside it with zero direction, which
    // can never enter.
    float distance[3] = {-1.0f, -1.0f, -1.0f};
    for (int axis = 0; axis < 3; ++axis) {
        float o = Axis(*origin, axis);
        bool outside = false;
        if (o < Axis(*boxMin, axis)) {
            Axis(candidate, axis) = Axis(*boxMin, axis);
            outside = true;
        } else if (o > Axis(*boxMax, axis)) {
            Axis(candidate, axis) = Axis(*boxMax, axis);
            outside = true;
        }
        if (!outside) continue;
        inside = false;
        float d = Axis(*direction, axis);
        if (d != 0.0f) distance[axis] = (Axis(candidate, axis) - o) / d;
    }
    if (inside) return true;
    int plane = 0;
    if (distance[1] > distance[plane]) plane = 1;
    if (distance[2] > distance[plane]) plane = 2;
    // A negative distance means the box lies behind the origin, or that only zero-direction axes
    // lie outside it.
    if (distance[plane] < 0.0f || std::signbit(distance[plane])) return false;
    D3DXVECTOR3 entry;
    for (int axis = 0; axis < 3; ++axis) {
        if (axis == plane) {
            Axis(entry, axis) = Axis(candidate, axis);
            continue;
        }
        float c = Axis(*origin, axis) + distance[plane] * Axis(*direction, axis);
        if (c < Axis(*boxMin, axis) - kFaceTolerance || c > Axis(*boxMax, axis) + kFaceTolerance) return false;
        Axis(entry, axis) = c;
    }
    // The entry point must lie within the segment's length of its origin.
    return Length(entry - *origin) <= length;
}
