#pragma once
// The checks every value passes before it reaches ODE. ODE's assertions are on in the builds the
// libraries link, and a refused precondition aborts the host; a value that is not finite is not
// refused by ODE but spreads through the world until its collision space aborts on it. A finite
// but huge value does the same within a few steps: ODE's sums and products of lengths, masses and
// speeds overflow, and a step ends with a rotation it cannot normalise. So every length, mass,
// speed and setting is also kept within a range ODE's arithmetic survives, and every surface and
// joint parameter within the range ODE documents for it.
#include <algorithm>
#include <cmath>

#include <ode/ode.h>

#include "d3dx8/d3dx8math.h"

namespace physics {

inline bool Finite(double x, double y, double z) { return std::isfinite(x) && std::isfinite(y) && std::isfinite(z); }
inline bool Finite(const D3DXVECTOR3& v) { return Finite(v.x, v.y, v.z); }
inline bool Finite(const D3DXMATRIX& m) {
    for (int i = 0; i < 16; ++i)
        if (!std::isfinite(m[i])) return false;
    return true;
}

// A direction ODE can normalise: finite, and not too short to give a unit vector.
inline bool UsableAxis(double x, double y, double z) {
    if (!Finite(x, y, z)) return false;
    const double lengthSquared = x * x + y * y + z * z;
    return std::isfinite(lengthSquared) && lengthSquared > 1e-12;
}

// The farthest a geometry's bounds may reach from the origin and still be collided: ODE's hash
// space turns bounds into integer cell numbers (at cells down to 1/8 unit) and aborts beyond them.
inline constexpr double kMaxCollisionReach = 1.0e8;

// The longest length ODE is handed: a shape's edge, radius or offset from its body, a stop
// position, a contact's depth (joints reach less far: kMaxJointReach below). Far beyond any
// scene's scale, and short enough that the squares and products in inertia tensors and
// constraint rows stay well inside double precision.
inline constexpr double kMaxLength = 1.0e6;
// The heaviest and lightest mass a shape is given (one of 0 or less weighs the least): the ratio
// of two bodies' masses is what a constraint solve divides by.
inline constexpr double kMaxMass = 1.0e9;
inline constexpr double kMinMass = 1.0e-6;
// The fastest linear or angular speed a body or a joint motor is set to (units or radians per
// second), and the largest motor force.
inline constexpr double kMaxSpeed = 1.0e6;
inline constexpr double kMaxForce = 1.0e12;
// The largest gravity component (units per second squared), and the longest and shortest step in
// seconds: ODE divides by the step (error reduction, constraint mixing), and a shorter one turns
// every correction into a number beyond any bound.
inline constexpr double kMaxAcceleration = 1.0e6;
inline constexpr double kMaxStep = 10.0;
inline constexpr double kMinStep = 1.0e-6;
// The smallest and largest constraint force mixing. ODE takes 0 (a hard constraint), but the
// contacts of overlapping bodies then make a system its solver cannot solve, and the step ends
// with rotations that are not a number; beyond the largest a constraint does nothing anyway.
inline constexpr double kMinCFM = 1.0e-10;
inline constexpr double kMaxCFM = 1.0e6;

// Finite and no farther from 0 than `limit` (a finite bound: a value that is not a number fails
// the comparison, an infinite one exceeds the bound).
inline bool Within(double value, double limit) { return std::fabs(value) <= limit; }
inline bool Within(double x, double y, double z, double limit) {
    return Within(x, limit) && Within(y, limit) && Within(z, limit);
}
inline bool Within(const D3DXVECTOR3& v, double limit) { return Within(v.x, v.y, v.z, limit); }

// `value` brought into [low, high]; a value that is not a number becomes `low`.
inline double Clamped(double value, double low, double high) {
    return std::isnan(value) ? low : std::min(std::max(value, low), high);
}

// An error reduction parameter (0 to 1) and a constraint force mixing as ODE takes them.
inline bool UsableERP(double erp) { return erp >= 0.0 && erp <= 1.0; }
inline bool UsableCFM(double cfm) { return cfm >= kMinCFM && cfm <= kMaxCFM; }

// A joint parameter (any of ODE's dParam numbers, of any axis) within the range ODE documents for
// it: stops within the length bound (ODE takes any stop, and ignores stops that cross), target
// velocities within the speed bound, motor forces from 0, the fudge factor and bounce from 0 to 1,
// ERPs from 0 to 1 and CFMs within the CFM bounds.
inline double JointParameter(int parameter, double value) {
    switch (parameter % dParamGroup) {
        case dParamLoStop:
        case dParamHiStop: return Clamped(value, -kMaxLength, kMaxLength);
        case dParamVel:
        case dParamLoVel:
        case dParamHiVel: return Clamped(value, -kMaxSpeed, kMaxSpeed);
        case dParamFMax: return Clamped(value, 0.0, kMaxForce);
        case dParamFudgeFactor:
        case dParamBounce:
        case dParamStopERP:
        case dParamSuspensionERP:
        case dParamERP: return Clamped(value, 0.0, 1.0);
        case dParamCFM:
        case dParamStopCFM:
        case dParamSuspensionCFM: return Clamped(value, kMinCFM, kMaxCFM);
        default: return Clamped(value, -kMaxLength, kMaxLength);
    }
}

// A box's edge length as ODE takes it: from the shortest edge (a shorter one, a negative one and
// one that is not finite count as that) up to the length bound. ODE takes edges of 0, but its
// box-box test cannot cull the contacts of a face without area and aborts on them.
inline constexpr double kMinBoxEdge = 1.0e-4;
inline double BoxLength(double length) {
    return std::isfinite(length) ? Clamped(length, kMinBoxEdge, kMaxLength) : kMinBoxEdge;
}
// A sphere's radius as ODE takes it: above 0 (0, a negative radius and one that is not finite
// give 1), from the shortest box edge (a sphere far smaller has an inertia that rounds to 0) up
// to the length bound.
inline double SphereRadius(double radius) {
    return std::isfinite(radius) && radius > 0.0 ? Clamped(radius, kMinBoxEdge, kMaxLength) : 1.0;
}

// The determinant of an inertia tensor (ODE's 3x4 layout, symmetric).
inline double InertiaDeterminant(const dReal* I) {
    const double a = I[0], b = I[5], c = I[10], xy = I[1], xz = I[2], yz = I[6];
    return a * (b * c - yz * yz) - xy * (xy * c - yz * xz) + xz * (xy * yz - b * xz);
}

// The smallest share of a body's largest moment of inertia that its smallest one may be. A body
// that turns far more easily about one axis than about another (a needle a ten-thousandth thick
// and a million long: by twenty orders of magnitude) gives ODE's solver constraint rows that
// differ by more than double precision holds, and the solver aborts; a wire a millimetre thick
// and a metre long is within this share.
inline constexpr double kMinInertiaShare = 1.0e-6;

// `inertia` (ODE's 3x4 layout, symmetric, positive definite) with every principal moment at least
// kMinInertiaShare of the largest: when the smallest may be below that, the share of their sum is
// added about every axis (the turn of the principal axes stays; a body whose moments are all
// within the share is left as it is).
inline void BoundInertia(dMatrix3 inertia) {
    const double sum = inertia[0] + inertia[5] + inertia[10];
    const double det = InertiaDeterminant(inertia);
    // The smallest moment is at least det / (largest * middle), and that product is at most
    // (sum / 2)^2.
    if (!(sum > 0.0) || 4.0 * det >= kMinInertiaShare * sum * sum * sum) return;
    for (int axis = 0; axis < 3; ++axis) inertia[5 * axis] += kMinInertiaShare * sum;
}

// Two contacts that are one: points closer than kSameContactPoint, normals closer than
// kSameContactNormal (their cosine). Repeated rows give ODE's solver nothing but a system it may
// fail to solve.
inline constexpr double kSameContactPoint = 1e-3;
inline constexpr double kSameContactNormal = 0.9999;
inline bool SameContact(const dReal* posA, const dReal* normalA, const dReal* posB, const dReal* normalB) {
    const double dx = posA[0] - posB[0];
    // Points as far apart along x alone are apart: the sum of squares below cannot come under
    // the bound then (nor when dx is not a number).
    if (!(std::fabs(dx) < kSameContactPoint)) return false;
    const double dy = posA[1] - posB[1], dz = posA[2] - posB[2];
    const double cosine = normalA[0] * normalB[0] + normalA[1] * normalB[1] + normalA[2] * normalB[2];
    return dx * dx + dy * dy + dz * dz < kSameContactPoint * kSameContactPoint && cosine > kSameContactNormal;
}
inline bool SameContact(const dContactGeom& a, const dContactGeom& b) {
    return SameContact(a.pos, a.normal, b.pos, b.normal);
}

// The farthest a joint reaches from a body it holds: the distance between the two bodies, and of
// its anchor from each. A joint's rows turn its bodies by that lever, so its square over a body's
// inertia is what ODE's solver works with beside the constraint mixing: a slider between bodies
// almost a million units apart gave rows beyond double precision, and the solver's answer was
// not a number.
inline constexpr double kMaxJointReach = 1.0e4;

// How much more a contact may turn a body than push it: the part of the contact's row in ODE's
// solver that turns the body, (r x n)' I^-1 (r x n), over the part that moves it, 1 / mass. On a
// body's own solid shapes it stays below about twelve; a mesh that a small body carries far
// beyond its own size raises it with the square of the distance (a unit box touched on its mesh
// a quarter of a million units away: 3.7e11, and ODE's solver aborted beside rows near one).
inline constexpr double kMaxContactLever = 1.0e6;

// What a body gives the rows of its contacts in ODE's solver: 1 / mass to move it and
// (r x n)' I^-1 (r x n) to turn it, for a contact at r from its mass centre along n. Taken once
// for all the contacts of one pair of shapes (none: the static world, which nothing moves).
class ContactRows {
public:
    explicit ContactRows(dBodyID body) : body(body) {
        if (!body) return;
        dMass m;
        dBodyGetMass(body, &m);
        const dReal* I = m.I;
        adjugate[0][0] = I[5] * I[10] - I[6] * I[9];
        adjugate[0][1] = I[2] * I[9] - I[1] * I[10];
        adjugate[0][2] = I[1] * I[6] - I[2] * I[5];
        adjugate[1][0] = I[6] * I[8] - I[4] * I[10];
        adjugate[1][1] = I[0] * I[10] - I[2] * I[8];
        adjugate[1][2] = I[2] * I[4] - I[0] * I[6];
        adjugate[2][0] = I[4] * I[9] - I[5] * I[8];
        adjugate[2][1] = I[1] * I[8] - I[0] * I[9];
        adjugate[2][2] = I[0] * I[5] - I[1] * I[4];
        det = I[0] * adjugate[0][0] + I[1] * adjugate[1][0] + I[2] * adjugate[2][0];
        mass = m.mass;
        centre = dBodyGetPosition(body);
        R = dBodyGetRotation(body);
        // Gershgorin's bound on the largest eigenvalue of adj(I): the largest absolute sum of a
        // row or a column (so that a tensor a rounding left not quite symmetric is bounded too).
        for (int i = 0; i < 3; ++i) {
            const double row = std::fabs(adjugate[i][0]) + std::fabs(adjugate[i][1]) + std::fabs(adjugate[i][2]);
            const double column = std::fabs(adjugate[0][i]) + std::fabs(adjugate[1][i]) + std::fabs(adjugate[2][i]);
            spread = std::max(spread, std::max(row, column));
        }
        inverseMass = 1.0 / mass;
        turnPerReach = spread / det;
    }

    // Adds this body's part of the row of a contact at `at` along `normal` to `row`; false when
    // the contact would turn the body more than kMaxContactLever times as much as it moves it.
    bool Add(const dReal* at, const dReal* normal, double& row) const {
        if (!body) return true;
        if (!(det > 0.0 && mass > 0.0)) return false;
        const double turn = Turn(at, normal);
        if (turn * mass > kMaxContactLever * det) return false;
        row += 1.0 / mass + turn / det;
        return true;
    }

    // This body's part of the row of a force at `at` along `direction` (a contact's friction).
    double Row(const dReal* at, const dReal* direction) const {
        return body && det > 0.0 && mass > 0.0 ? 1.0 / mass + Turn(at, direction) / det : 0.0;
    }

    // At least what Row gives for a force at `at` along any direction of squared length up to 2,
    // without working out the turn (not a number when the body's values give none):
    // |b' adj(I) b| <= |b|^2 lambda(adj(I)) (its largest eigenvalue, bounded as the constructor
    // says), |b| = |a| for b = R' a (ODE keeps a body's rotation orthonormal: the matrix of its
    // unit quaternion, or one it orthonormalised when it was set) and |a|^2 <= |r|^2 |d|^2 for
    // a = r x d, taken twice over for the rounding. A body of a few solid shapes gets a few units
    // of it on its own shapes' surfaces: 4 for a unit box of mass 5.
    double Most(const dReal* at) const {
        if (!(body && det > 0.0 && mass > 0.0)) return 0.0;
        const double r[3] = {at[0] - centre[0], at[1] - centre[1], at[2] - centre[2]};
        const double reach = r[0] * r[0] + r[1] * r[1] + r[2] * r[2];
        return 2.0 * (inverseMass + 2.0 * turnPerReach * reach);
    }

    // Whether a contact whose rows are at most `most` (Most at its point) is surely one Add takes:
    // its turn is at most half of `most` over the body's mass, and so within kMaxContactLever
    // times its push with room for the rounding. Always true for the static world.
    bool Takes(double most) const { return !body || (det > 0.0 && mass > 0.0 && most * mass <= kMaxContactLever); }

private:
    // (r x d)' adj(I) (r x d): det(I) times what a force along d at `at` turns the body.
    double Turn(const dReal* at, const dReal* d) const {
        const double r[3] = {at[0] - centre[0], at[1] - centre[1], at[2] - centre[2]};
        const double a[3] = {r[1] * d[2] - r[2] * d[1], r[2] * d[0] - r[0] * d[2], r[0] * d[1] - r[1] * d[0]};
        double b[3];  // r x d in the body's frame, where its inertia is given
        for (int j = 0; j < 3; ++j) b[j] = R[j] * a[0] + R[4 + j] * a[1] + R[8 + j] * a[2];
        double turn = 0.0;
        for (int i = 0; i < 3; ++i)
            turn += b[i] * (adjugate[i][0] * b[0] + adjugate[i][1] * b[1] + adjugate[i][2] * b[2]);
        return turn;
    }

    dBodyID body;
    double mass = 0.0, det = 0.0;
    double adjugate[3][3] = {};
    // The bound on adj(I)'s largest eigenvalue, and 1 / mass and that bound over det(I) (for Most).
    double spread = 0.0;
    double inverseMass = 0.0, turnPerReach = 0.0;
    const dReal* centre = nullptr;
    const dReal* R = nullptr;
};

// The least constraint force mixing of a contact's rows, as a share of the row's diagonal. ODE's
// solver divides by what the rows leave after one another, so a body far lighter than the
// mixing is small (a milligram plate under a five-kilogram box, rows of four million beside a
// mixing of ten thousandths) leaves it nothing to divide by, and it aborts; a billionth was not
// enough for such a plate among piles of contacts. A millionth leaves the contact stiff to a
// millionth, and a body of more than about a tenth of a kilogram under the default world CFM
// is not touched by it.
inline constexpr double kMinRowMixing = 1.0e-6;

// `surface` with the mixing of the normal row at least kMinRowMixing of `normalRow` and the slip
// of the friction rows at least that of `frictionRow` (`worldCFM` is what a contact without its
// own mixing gets).
inline void BoundContactMixing(dSurfaceParameters& surface, double worldCFM, double normalRow, double frictionRow) {
    const double least = kMinRowMixing * normalRow;
    const double normal = (surface.mode & dContactSoftCFM) ? surface.soft_cfm : worldCFM;
    if (normal < least) {
        surface.mode |= dContactSoftCFM;
        surface.soft_cfm = least;
    }
    const double leastSlip = kMinRowMixing * frictionRow;
    if ((surface.mode & dContactSlip1) && surface.slip1 < leastSlip) surface.slip1 = leastSlip;
    if ((surface.mode & dContactSlip2) && surface.slip2 < leastSlip) surface.slip2 = leastSlip;
}

// Whether friction rows of at most `frictionRow` leave the slip of `surface` as BoundContactMixing
// would leave it (so their exact rows need not be worked out).
inline bool SlipHolds(const dSurfaceParameters& surface, double frictionRow) {
    const double leastSlip = kMinRowMixing * frictionRow;
    return (!(surface.mode & dContactSlip1) || leastSlip <= surface.slip1) &&
           (!(surface.mode & dContactSlip2) || leastSlip <= surface.slip2);
}

// Whether a normal row and friction rows of at most `row` each leave `surface` as
// BoundContactMixing would leave it (so no exact row need be worked out).
inline bool MixingHolds(const dSurfaceParameters& surface, double worldCFM, double row) {
    const double normal = (surface.mode & dContactSoftCFM) ? surface.soft_cfm : worldCFM;
    return kMinRowMixing * row <= normal && SlipHolds(surface, row);
}

// The least constraint force mixing of a loop of joints over a step, as a share of the largest
// row a body in the loop gives ODE's solver. A joint closes a loop when the bodies it joins are
// joined already (two joints between the same two bodies, or a ring of joints): its rows then
// repeat rows of the others in part, and the solver tells the repeats apart only by the world's
// mixing. A needle a ten-thousandth thick held by a slider and a hinge-2 gave rows of 6e12 beside
// a mixing of 2e-4 per row (the world CFM over the step), and the step ended with rotations that
// were not a number; rows of 1e11 were still solved. A trillionth leaves a margin of a hundred
// over that, and a loop of bodies of a gram and a centimetre under the default world CFM is far
// within it. A joint that does not close a loop is never bound by it: ODE solves a tree of joints
// whatever its rows.
inline constexpr double kMinLoopMixing = 1.0e-12;

// The largest row a joint anchored at `at` (null: no anchor) can give `body` in ODE's solver:
// 1 / mass to move it and, about its easiest axis, the anchor's lever squared (at least 1 when
// the joint also holds the body's turn) over its smallest moment of inertia. 0 for no body and
// for a kinematic one, which the solver does not move; infinity for a body without a usable mass.
inline double LargestJointRow(dBodyID body, const dReal* at, bool turns) {
    if (!body || dBodyIsKinematic(body)) return 0.0;
    dMass m;
    dBodyGetMass(body, &m);
    const double trace = m.I[0] + m.I[5] + m.I[10];
    // The smallest moment is at least det / (largest * middle), and that product at most (trace / 2)^2.
    const double least = 4.0 * InertiaDeterminant(m.I) / (trace * trace);
    if (!(m.mass > 0.0) || !(least > 0.0)) return INFINITY;
    double lever = turns ? 1.0 : 0.0;
    if (at) {
        const dReal* p = dBodyGetPosition(body);
        const double dx = at[0] - p[0], dy = at[1] - p[1], dz = at[2] - p[2];
        lever = std::max(lever, dx * dx + dy * dy + dz * dz);
    }
    return 1.0 / m.mass + lever / least;
}

// A joint anchor ODE can take: finite, and within the joint reach of every body the joint holds.
inline bool UsableAnchor(dJointID joint, double x, double y, double z) {
    if (!Finite(x, y, z)) return false;
    for (int i = 0; i < 2; ++i) {
        dBodyID body = joint ? dJointGetBody(joint, i) : nullptr;
        if (!body) continue;
        const dReal* p = dBodyGetPosition(body);
        if (!Within(x - p[0], y - p[1], z - p[2], kMaxJointReach)) return false;
    }
    return true;
}

}  // namespace physics
