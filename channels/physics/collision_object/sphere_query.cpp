// The collision object's sphere query: Arvo's sphere-box test on the cells of the tree, then the
// squared distance from the centre to each triangle of the leaves reached (Eberly's point-triangle
// distance).
#include <cmath>

#include "physics/collision_object.h"
#include "vector_ops.h"

using collision::Axis;
using collision::Dot;
using collision::Length;

namespace {
// This is the largest difference between axis scales still taken as uniform; for example, 2.0 and
// 2.00005 pass, while 2.0 and 2.001 do not.
constexpr double kUniformScaleTolerance = 0.0001;

bool Near(double a, double b) { return b - kUniformScaleTolerance < a && a < b + kUniformScaleTolerance; }

// Arvo: the squared distance from the centre to the box (0 inside).
float BoxDistanceSquared(const D3DXVECTOR3& center, const D3DXVECTOR3& boxMin, const D3DXVECTOR3& boxMax) {
    // Sums the squared gap on each axis where the centre lies outside the box; for example, centre
    // (3, 0.5, 0.5) and a box from 0 to 1 give 4.
    float d = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
        float c = Axis(center, axis);
        if (c < Axis(boxMin, axis))
            d += (c - Axis(boxMin, axis)) * (c - Axis(boxMin, axis));
        else if (c > Axis(boxMax, axis))
            d += (c - Axis(boxMax, axis)) * (c - Axis(boxMax, axis));
    }
    return d;
}
}  // namespace

// A uniform scale lets the sphere move into object space. Otherwise each call carries cells and
// triangles into world space. The answer is also false when the tree, the child or the inverse is
// missing.
bool Kro_DX8_CollisionObject::GetIfSphereCollision(D3DXVECTOR3 center, float radius) {
    if (!EnsureTree() || !root) return false;
    if (!GetChild(0)) return false;
    D3DXMATRIX world = GetObjectWorld();
    // Each row of the 3x3 part is an object axis in world space, so its length is that axis's
    // scale.
    float sx = Length(D3DXVECTOR3(world._11, world._12, world._13));
    float sy = Length(D3DXVECTOR3(world._21, world._22, world._23));
    float sz = Length(D3DXVECTOR3(world._31, world._32, world._33));
    if (Near(sx, sy) && Near(sx, sz)) {
        D3DXMATRIX inverse;
        if (!D3DXMatrixInverse(&inverse, nullptr, &world)) return false;
        D3DXVECTOR3 localCenter;
        D3DXVec3TransformCoord(&localCenter, &center, &inverse);
        // Under uniform scale the inverse's first row has length 1/s; for example, s = 2 turns
        // radius 3 into 1.5.
        float localRadius = radius * Length(D3DXVECTOR3(inverse._11, inverse._12, inverse._13));
        return GetIfSphereCollisionWithNode(&localCenter, localRadius, localRadius * localRadius, root);
    }
    // On this path the centre and radius stay in world units.
    return GetIfSphereCollisionWithNodeWithMatrix(&center, radius, radius * radius, root, &world);
}

bool Kro_DX8_CollisionObject::GetIfSphereCollisionWithNode(D3DXVECTOR3* center, float radius, float radiusSquared,
                                                           BSPTree* node) {
    // Cells at exactly the radius are still opened, but a triangle must lie strictly closer than
    // the radius to count.
    if (!node || BoxDistanceSquared(*center, node->boxMin, node->boxMax) > radiusSquared) return false;
    if (node->leaf) {
        for (int i = 0; i < node->polygonCount; ++i) {
            PolygonInfoItem* polygon = GetPolygonInfoItem(static_cast<unsigned long>(node->polygons[i]));
            if (polygon && SqrDistancePointPoly(*center, polygon) < radiusSquared) return true;
        }
        return false;
    }
    // The lower child is tried first; a hit there skips the upper child.
    if (node->lower && GetIfSphereCollisionWithNode(center, radius, radiusSquared, node->lower)) return true;
    return node->upper && GetIfSphereCollisionWithNode(center, radius, radiusSquared, node->upper);
}

bool Kro_DX8_CollisionObject::GetIfSphereCollisionWithNodeWithMatrix(D3DXVECTOR3* center, float radius,
                                                                     float radiusSquared, BSPTree* node,
                                                                     D3DXMATRIX* matrix) {
    if (!node || !matrix) return false;
    D3DXVECTOR3 cellMin = node->boxMin, cellMax = node->boxMax;
    // This is the world box around the cell's eight moved corners, never smaller than the moved
    // cell, so pruning with it drops no triangle the cell holds.
    GetTransformedMinMaxBox(matrix, cellMin, cellMax);
    if (BoxDistanceSquared(*center, cellMin, cellMax) > radiusSquared) return false;
    if (node->leaf) {
        for (int i = 0; i < node->polygonCount; ++i) {
            PolygonInfoItem* polygon = GetPolygonInfoItem(static_cast<unsigned long>(node->polygons[i]));
            if (!polygon) continue;
            // A copy, so the stored triangle stays in object space. The edges are rebuilt because
            // the distance reads them together with vertex 0.
            PolygonInfoItem placed = *polygon;
            for (D3DXVECTOR3& v : placed.vertex) D3DXVec3TransformCoord(&v, &v, matrix);
            placed.edge1 = placed.vertex[1] - placed.vertex[0];
            placed.edge2 = placed.vertex[2] - placed.vertex[0];
            if (SqrDistancePointPoly(*center, &placed) < radiusSquared) return true;
        }
        return false;
    }
    if (node->lower && GetIfSphereCollisionWithNodeWithMatrix(center, radius, radiusSquared, node->lower, matrix))
        return true;
    return node->upper && GetIfSphereCollisionWithNodeWithMatrix(center, radius, radiusSquared, node->upper, matrix);
}

// Replaces the box by the box around its eight transformed corners: bit 0 of the corner picks high
// x, bit 1 high y and bit 2 high z, and corner 0 seeds both bounds. A null matrix leaves the box
// unchanged.
void Kro_DX8_CollisionObject::GetTransformedMinMaxBox(D3DXMATRIX* matrix, D3DXVECTOR3& boxMin, D3DXVECTOR3& boxMax) {
    if (!matrix) return;
    D3DXVECTOR3 low = boxMin, high = boxMax;
    for (int corner = 0; corner < 8; ++corner) {
        D3DXVECTOR3 p((corner & 1) ? high.x : low.x, (corner & 2) ? high.y : low.y, (corner & 4) ? high.z : low.z);
        D3DXVec3TransformCoord(&p, &p, matrix);
        if (corner == 0) {
            boxMin = boxMax = p;
            continue;
        }
        D3DXVec3Minimize(&boxMin, &boxMin, &p);
        D3DXVec3Maximize(&boxMax, &boxMax, &p);
    }
}

// Minimises the squared distance Q(s,t) to vertex0 + s edge1 + t edge2 over s, t >= 0 and s + t <=
// 1. The signs of the plane's minimiser decide which edge, corner or interior point holds the
// answer. A null polygon gives 0.
float Kro_DX8_CollisionObject::SqrDistancePointPoly(D3DXVECTOR3 point, PolygonInfoItem* polygon) {
    if (!polygon) return 0.0f;
    const D3DXVECTOR3 diff = polygon->vertex[0] - point;
    const float a00 = Dot(polygon->edge1, polygon->edge1);
    const float a01 = Dot(polygon->edge1, polygon->edge2);
    const float a11 = Dot(polygon->edge2, polygon->edge2);
    const float b0 = Dot(diff, polygon->edge1);
    const float b1 = Dot(diff, polygon->edge2);
    const float c = Dot(diff, diff);
    const float det = std::fabs(a00 * a11 - a01 * a01);
    // s and t are the plane's minimiser scaled by det, so the region tests compare s + t with det
    // instead of with 1.
    float s = a01 * b1 - a11 * b0;
    float t = a01 * b0 - a00 * b1;
    // The squared distance at parameters (s, t) of the triangle's plane.
    auto at = [&](float ss, float tt) { return ss * (a00 * ss + a01 * tt + 2 * b0) + tt * (a01 * ss + a11 * tt + 2 * b1) + c; };
    // The nearest point of the edge s = 0 (t from 0 to 1), and of the edge t = 0.
    auto edgeT = [&]() { return b1 >= 0 ? c : -b1 >= a11 ? a11 + 2 * b1 + c : b1 * (-b1 / a11) + c; };
    // Like edgeT, this clamps the edge's minimiser to 0..1. For example, b0 >= 0 puts it at vertex
    // 0, giving c, the squared distance to that vertex.
    auto edgeS = [&]() { return b0 >= 0 ? c : -b0 >= a00 ? a00 + 2 * b0 + c : b0 * (-b0 / a00) + c; };
    float squared;
    if (s + t <= det) {
        if (s < 0) {
            // Beyond the s = 0 edge: if t < 0 as well and b0 < 0, the gradient points along the t
            // = 0 edge, so that edge holds the nearest point.
            squared = t < 0 && b0 < 0 ? edgeS() : edgeT();  // regions 4 and 3
        } else if (t < 0) {  // region 5
            squared = edgeS();
        } else {  // region 0: inside
            float inverse = 1.0f / det;
            squared = at(s * inverse, t * inverse);
        }
    } else if (s < 0) {  // region 2
        // Region 2 lies past s + t = 1 with s < 0. tmp1 > tmp0 means Q falls along that edge away
        // from vertex 2, so the minimum lies on it, clamped at vertex 1.
        float tmp0 = a01 + b0, tmp1 = a11 + b1;
        if (tmp1 > tmp0) {
            float numer = tmp1 - tmp0, denom = a00 - 2 * a01 + a11;
            if (numer >= denom) {
                squared = a00 + 2 * b0 + c;
            } else {
                s = numer / denom;
                squared = at(s, 1 - s);
            }
        } else {
            squared = edgeT();
        }
    } else if (t < 0) {  // region 6
        float tmp0 = a01 + b1, tmp1 = a00 + b0;
        if (tmp1 > tmp0) {
            float numer = tmp1 - tmp0, denom = a00 - 2 * a01 + a11;
            if (numer >= denom) {
                squared = a11 + 2 * b1 + c;
            } else {
                t = numer / denom;
                squared = at(1 - t, t);
            }
        } else {
            squared = edgeS();
        }
    } else {  // region 1
        // Region 1 lies past the s + t = 1 edge only. numer <= 0 puts the minimum at vertex 2, and
        // numer >= denom puts it at vertex 1.
        float numer = a11 + b1 - a01 - b0;
        if (numer <= 0) {
            squared = a11 + 2 * b1 + c;
        } else {
            float denom = a00 - 2 * a01 + a11;
            if (numer >= denom) {
                squared = a00 + 2 * b0 + c;
            } else {
                s = numer / denom;
                squared = at(s, 1 - s);
            }
        }
    }
    // The absolute value drops a slightly negative sum left by rounding.
    return std::fabs(squared);
}
