// The ODE Body's body: building it from the shapes, its pose per frame, and the matrix conversions
// between Direct3D's row-vector matrices and ODE's rotations.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "physics/collision_object.h"
#include "physics/ode_body.h"
#include "physics/ode_values.h"
#include "physics/ode_world.h"
#include "scene/object_channel.h"
#include "shape_record.h"

namespace {

float RowLength(const D3DXMATRIX& m, int row) {
    D3DXVECTOR3 v(m(row, 0), m(row, 1), m(row, 2));
    return D3DXVec3Length(&v);
}

// The lengths of the first three rows; one that is not finite counts as 1.
D3DXVECTOR3 Scale(const D3DXMATRIX& m) {
    auto length = [&](int row) {
        float l = RowLength(m, row);
        return std::isfinite(l) ? l : 1.0f;
    };
    return D3DXVECTOR3(length(0), length(1), length(2));
}

// The row-vector matrix of an ODE pose.
D3DXMATRIX PoseMatrix(const dReal* p, const dReal* r) {
    D3DXMATRIX m;
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) m(row, col) = float(r[4 * col + row]);
        m(row, 3) = 0.0f;
    }
    m._41 = float(p[0]);
    m._42 = float(p[1]);
    m._43 = float(p[2]);
    m._44 = 1.0f;
    return m;
}

// ODE's own mass check lets values that are not finite through.
bool Finite(const dMass& mass) {
    if (!(mass.mass > 0 && std::isfinite(mass.mass)) || !physics::Finite(mass.c[0], mass.c[1], mass.c[2])) return false;
    for (int row = 0; row < 3; ++row)
        if (!physics::Finite(mass.I[row * 4], mass.I[row * 4 + 1], mass.I[row * 4 + 2])) return false;
    return true;
}

// Three unit axes at right angles, turning the right way round: a rotation ODE takes as it is.
bool SquaredUp(const D3DXVECTOR3 (&axes)[3]) {
    constexpr float kTolerance = 1e-3f;
    for (int i = 0; i < 3; ++i) {
        const D3DXVECTOR3& a = axes[i];
        const D3DXVECTOR3& b = axes[(i + 1) % 3];
        if (!(std::fabs(D3DXVec3Dot(&a, &a) - 1.0f) < kTolerance && std::fabs(D3DXVec3Dot(&a, &b)) < kTolerance))
            return false;
    }
    D3DXVECTOR3 z;
    D3DXVec3Cross(&z, &axes[0], &axes[1]);
    return D3DXVec3Dot(&z, &axes[2]) > 0.5f;
}

// How many ODE Bodies passing their start matrix on are followed to the body that places a 3D
// object (a chain of placements may loop).
constexpr int kMaxPlacementChain = 16;

// Whether the matrix channel `placing` moves with `body`: it is that body's ODE Body, or an ODE
// Body without a running body of its own (a static one, one not switched on) passing on the start
// matrix it takes from one that does.
bool MovesWith(Kro_MatrixChannel* placing, dBodyID body) {
    for (int depth = 0; placing && depth < kMaxPlacementChain; ++depth) {
        auto* placer = ChannelOfType<Kro_ODE_BodyCollision>(placing, KRO_ODE_BODY_GUID);
        if (!placer) return false;
        if (dBodyID own = placer->GetBodyID()) return own == body;
        placing = placer->GetChildOfType<Kro_MatrixChannel>(0, KRO_MATRIX_CHANNEL_GUID);
    }
    return false;
}

}  // namespace

void Kro_ODE_BodyCollision::ToODERotation(const D3DXMATRIX& m, double* result) {
    D3DXMATRIX rotation = GetMatrixRotation(m);
    // ODE aborts on a rotation it cannot turn into a unit quaternion: a matrix whose axes are
    // zero-scaled, not finite, or not at right angles (sheared, collapsed or mirrored) is squared
    // up, keeping its first axis and the plane of its first two; one that gives no rotation even
    // so turns nothing.
    D3DXVECTOR3 axes[3];
    for (int row = 0; row < 3; ++row) axes[row] = D3DXVECTOR3(rotation(row, 0), rotation(row, 1), rotation(row, 2));
    if (!SquaredUp(axes)) {
        D3DXVECTOR3 x = axes[0], z;
        D3DXVec3Cross(&z, &x, &axes[1]);
        const float xLength = D3DXVec3Length(&x), zLength = D3DXVec3Length(&z);
        if (xLength > 0.5f && xLength < 1.5f && zLength > 1e-3f && std::isfinite(zLength)) {
            x /= xLength;
            z /= zLength;
            D3DXVECTOR3 y;
            D3DXVec3Cross(&y, &z, &x);
            axes[0] = x, axes[1] = y, axes[2] = z;
        } else {
            axes[0] = D3DXVECTOR3(1, 0, 0), axes[1] = D3DXVECTOR3(0, 1, 0), axes[2] = D3DXVECTOR3(0, 0, 1);
        }
        D3DXMatrixIdentity(&rotation);
        for (int row = 0; row < 3; ++row) {
            rotation(row, 0) = axes[row].x;
            rotation(row, 1) = axes[row].y;
            rotation(row, 2) = axes[row].z;
        }
    }
    GetODERotationMatrix(rotation, result);
}

D3DXMATRIX Kro_ODE_BodyCollision::StartMatrix() {
    if (auto* start = GetChildOfType<Kro_MatrixChannel>(0, KRO_MATRIX_CHANNEL_GUID)) return start->GetMatrix();
    D3DXMATRIX identity;
    return *D3DXMatrixIdentity(&identity);
}

bool Kro_ODE_BodyCollision::HasStartMatrix() { return GetChildOfType(0, KRO_MATRIX_CHANNEL_GUID) != nullptr; }

void Kro_ODE_BodyCollision::GetODERotationMatrix(D3DXMATRIX matrix, double* result) {
    if (!result) return;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) result[4 * i + j] = matrix(j, i);
        result[4 * i + 3] = 0.0;
    }
}

D3DXMATRIX Kro_ODE_BodyCollision::GetMatrixRotation(D3DXMATRIX matrix) {
    for (int row = 0; row < 3; ++row) {
        D3DXVECTOR3 v(matrix(row, 0), matrix(row, 1), matrix(row, 2));
        if (v.x != 0.0f || v.y != 0.0f || v.z != 0.0f) D3DXVec3Normalize(&v, &v);
        matrix(row, 0) = v.x;
        matrix(row, 1) = v.y;
        matrix(row, 2) = v.z;
        matrix(row, 3) = 0.0f;
    }
    matrix._41 = matrix._42 = matrix._43 = 0.0f;
    matrix._44 = 1.0f;
    return matrix;
}

bool Kro_ODE_BodyCollision::SpaceLocked() { return world && world->GetIfColliding(); }

Kro_DX8_CollisionObject* Kro_ODE_BodyCollision::CollisionObjectAt(int position) {
    return ChannelOfType<Kro_DX8_CollisionObject>(GetChildFromLinkPosition(2, position), KRO_DX8_COLLISION_OBJECT_GUID);
}

Kro_DX8_CollisionObject* Kro_ODE_BodyCollision::CollidingObjectAt(int position, dGeomID other) {
    Kro_DX8_CollisionObject* object = CollisionObjectAt(position);
    dBodyID otherBody = other ? dGeomGetBody(other) : nullptr;
    if (!object || !otherBody) return object;
    // The 3D object's matrix is its offset followed by its object matrix (the offset only with
    // an object matrix); its links are read as the object reads them.
    Vek_Channel* placed = object->GetChildOfType(0, KRO_OBJECT_CHANNEL_GUID);
    auto link = [&](int entry) { return placed->GetChildOfType<Kro_MatrixChannel>(entry, KRO_MATRIX_CHANNEL_GUID); };
    Kro_MatrixChannel* orientation = placed ? link(Kro_DX8_ObjectChannel::kObjectMatrix) : nullptr;
    if (orientation && (MovesWith(orientation, otherBody) || MovesWith(link(Kro_DX8_ObjectChannel::kOffsetMatrix), otherBody)))
        return nullptr;
    return object;
}

void Kro_ODE_BodyCollision::UpdateCollisionObjectWorlds() {
    for (int i = 0; i < GetChildLinkPositionCount(2); ++i)
        if (Kro_DX8_CollisionObject* object = CollisionObjectAt(i)) object->GetObjectWorld();
}

void Kro_ODE_BodyCollision::SetBodyPositionFromMatrix() {
    if (!body || SpaceLocked()) return;
    D3DXMATRIX m = StartMatrix();
    // A start matrix that is not finite places nothing: the body keeps its pose.
    if (!physics::Finite(m)) return;
    D3DXMATRIX rotation = GetMatrixRotation(m);
    D3DXVECTOR3 centre;
    D3DXVec3TransformNormal(&centre, &massCentre, &rotation);
    dBodySetPosition(body, m._41 + centre.x, m._42 + centre.y, m._43 + centre.z);
    dMatrix3 r;
    ToODERotation(rotation, r);
    dBodySetRotation(body, r);
    scale = Scale(m);
}

D3DXMATRIX Kro_ODE_BodyCollision::GetBodyMatrix(bool scaled) {
    ODE_GeometryItem* first = GetGeometryItem(0);
    // A plane has no pose of its own to read.
    if (!first || !first->geometry || dGeomGetClass(first->geometry) == dPlaneClass) {
        D3DXMATRIX identity;
        return *D3DXMatrixIdentity(&identity);
    }
    D3DXMATRIX result = PoseMatrix(dGeomGetPosition(first->geometry), dGeomGetRotation(first->geometry));
    if (scaled) {
        // The scaling matrix times the pose: each axis row takes its scale (the products with the
        // scaling's zeros add nothing to a finite pose, which is all ODE's bodies hold).
        const float x = scale.x, y = scale.y, z = scale.z;
        for (int column = 0; column < 4; ++column) {
            result.m[0][column] *= x;
            result.m[1][column] *= y;
            result.m[2][column] *= z;
        }
    }
    return result;
}

D3DXMATRIX Kro_ODE_BodyCollision::GetNonSizedBodyMatrix() {
    if (GetIfRunningDynamics()) return GetBodyMatrix(false);
    D3DXMATRIX result;
    D3DXMatrixIdentity(&result);
    if (!HasStartMatrix()) return result;
    D3DXMATRIX start = StartMatrix();
    result = GetMatrixRotation(start);
    result._41 = start._41;
    result._42 = start._42;
    result._43 = start._43;
    return result;
}

D3DXMATRIX Kro_ODE_BodyCollision::GetMatrix() {
    // Pulled from inside the world's collide (through a 3D object of a mesh): this frame's pose is
    // computed on the next pull, after the collide.
    if (SpaceLocked()) return lastMatrix;
    if (!CheckRenderCount()) return lastMatrix;
    D3DXMATRIX m = StartMatrix();
    auto passThrough = [&]() {
        lastMatrix = m;
        StoredMatrix() = m;
        return m;
    };
    if (useDynamics) {
        if (auto* enable = GetChildOfType<Kro_FloatChannel>(1, KRO_FLOAT_CHANNEL_GUID)) {
            if (!outside::IsSwitchOn(enable->GetFloat())) {
                if (initialized) Release();
                return passThrough();
            }
            if (!initialized) InitializeBody();
        }
    }
    HoldWhilePinned();
    if (disableForces) {
        if (body) {
            dBodySetLinearVel(body, 0, 0, 0);
            dBodySetAngularVel(body, 0, 0, 0);
        }
        SetBodyPositionFromMatrix();
    }
    if (angularDampen != 0.0f && body) {
        const dReal* w = dBodyGetAngularVel(body);
        // The turning speed moves towards d × itself by the frame time, at most the whole way: a
        // long frame lands on d × w instead of reversing the body's turn or speeding it up.
        dReal t = std::min<dReal>(timeBase ? timeBase->GetFrameTime() : 1.0f, 1.0);
        dReal d = angularDampen;
        dReal x = w[0] + t * (d * w[0] - w[0]), y = w[1] + t * (d * w[1] - w[1]), z = w[2] + t * (d * w[2] - w[2]);
        if (physics::Within(x, y, z, physics::kMaxSpeed)) dBodySetAngularVel(body, x, y, z);
    }
    if (!initialized) {
        InitializeBody();
        if (!initialized) return passThrough();
    }
    if (useDynamics) {
        lastMatrix = GetBodyMatrix(true);
        StoredMatrix() = lastMatrix;
        return lastMatrix;
    }
    D3DXMATRIX identity;
    D3DXMatrixIdentity(&identity);
    if (!HasStartMatrix()) {
        StoredMatrix() = identity;
        return identity;
    }
    D3DXMATRIX current = StartMatrix();
    if (std::memcmp(&current, &lastMatrix, sizeof current) != 0) UpdateGeometryPositions();
    StoredMatrix() = current;
    return current;
}

void Kro_ODE_BodyCollision::Release() {
    if (SpaceLocked()) return;
    if (body) dBodyDestroy(body);
    body = nullptr;
    for (int i = 0; i < shapes.GetItemCount(); ++i) {
        ODE_GeometryItem* record = GetGeometryItem(i);
        if (!record || !record->geometry) continue;
        dGeomDestroy(record->geometry);
        record->geometry = nullptr;
        record->innerGeometry = nullptr;
    }
    initialized = false;
}

void Kro_ODE_BodyCollision::InitializeBody() {
    if (SpaceLocked()) return;
    dMass total;
    dMassSetZero(&total);
    Release();
    if (shapes.GetItemCount() == 0 || !world) return;
    for (int i = 0; i < shapes.GetItemCount(); ++i) {
        ODE_GeometryItem* record = GetGeometryItem(i);
        if (record && (record->shapeType == KRO_SHAPE_COLLISION_OBJECT || record->shapeType == KRO_SHAPE_PLANE))
            useDynamics = false;
    }
    massCentre = D3DXVECTOR3(0.0f, 0.0f, 0.0f);
    if (useDynamics) {
        body = dBodyCreate(world->GetWorldID());
        SetBodyPositionFromMatrix();
        dMassSetZero(&total);
    } else {
        scale = Scale(StartMatrix());
    }
    bool collisionObjectPlaced = false;
    const ODE_GeometryItem defaults;
    for (int i = 0; i < shapes.GetItemCount(); ++i) {
        ODE_GeometryItem* record = GetGeometryItem(i);
        if (!record) continue;
        // A caller may have written through the record: what is not finite becomes the default.
        shape_record::KeepFinite(*record, defaults);
        if (useDynamics) {
            dGeomID transform = world->CreateGeomTransform();
            dGeomSetData(transform, record);
            record->geometry = transform;
            dGeomTransformSetCleanup(transform, 1);
            dGeomID inner = nullptr;
            // The mass is computed for the lengths ODE's geometry takes (physics/ode_values.h).
            if (record->shapeType == KRO_SHAPE_BOX) {
                using physics::BoxLength;
                const double lx = BoxLength(double(record->size.x) * scale.x),
                             ly = BoxLength(double(record->size.y) * scale.y),
                             lz = BoxLength(double(record->size.z) * scale.z);
                inner = world->CreateBox(float(lx), float(ly), float(lz), false);
                dMassSetBox(&record->mass, 1.0, lx, ly, lz);
            } else if (record->shapeType == KRO_SHAPE_SPHERE) {
                inner = world->CreateSphere(record->radius, false);
                dMassSetSphere(&record->mass, 1.0, physics::SphereRadius(record->radius));
            }
            if (!inner) continue;
            // Every shape weighs something within the mass bounds, so that the body's inertia
            // always matches its shapes (a light body with a huge shape would give ODE's solver
            // rows it cannot tell apart from 0).
            dMassAdjust(&record->mass, physics::Clamped(record->massValue, physics::kMinMass, physics::kMaxMass));
            record->innerGeometry = inner;
            dGeomTransformSetGeom(transform, inner);
            // A shape lies within the length bound of its body.
            const double bound = physics::kMaxLength;
            const double px = physics::Clamped(record->position.x, -bound, bound),
                         py = physics::Clamped(record->position.y, -bound, bound),
                         pz = physics::Clamped(record->position.z, -bound, bound);
            dGeomSetPosition(inner, px, py, pz);
            dMatrix3 r;
            GetODERotationMatrix(record->GetRotationMatrix(), r);
            dGeomSetRotation(inner, r);
            // The shape turns about its own centre: its mass is turned first (dMassRotate turns
            // the centre as well) and then moved to the shape's position.
            dMassRotate(&record->mass, r);
            dMassTranslate(&record->mass, px, py, pz);
            dMassAdd(&total, &record->mass);
            continue;
        }
        dGeomID geometry = nullptr;
        switch (record->shapeType) {
            case KRO_SHAPE_BOX:
                geometry = world->CreateBox(scale.x * record->size.x, scale.y * record->size.y, scale.z * record->size.z, true);
                break;
            case KRO_SHAPE_SPHERE:
                geometry = world->CreateSphere(record->radius, true);
                break;
            case KRO_SHAPE_COLLISION_OBJECT:
                if (!collisionObjectPlaced) geometry = world->CreateCollisionObject(this);
                collisionObjectPlaced = true;
                break;
            case KRO_SHAPE_PLANE:
                geometry = world->CreatePlane(0, 1, 0, 0);
                break;
            default:
                break;
        }
        if (!geometry) continue;
        dGeomSetData(geometry, record);
        record->geometry = geometry;
    }
    if (useDynamics) {
        // Shapes without volume give no valid mass: the body keeps ODE's default one.
        bool validMass = Finite(total) && dMassCheck(&total) != 0;
        // ODE keeps a body at its centre of mass: the geometries are offset back to the body frame.
        if (validMass) {
            massCentre = D3DXVECTOR3(float(total.c[0]), float(total.c[1]), float(total.c[2]));
            dMassTranslate(&total, -total.c[0], -total.c[1], -total.c[2]);
            SetBodyPositionFromMatrix();
        }
        for (int i = 0; i < shapes.GetItemCount(); ++i) {
            ODE_GeometryItem* record = GetGeometryItem(i);
            if (!record || !record->geometry) continue;
            dGeomSetBody(record->geometry, body);
            if (massCentre != D3DXVECTOR3(0.0f, 0.0f, 0.0f))
                dGeomSetOffsetPosition(record->geometry, -massCentre.x, -massCentre.y, -massCentre.z);
        }
        if (validMass) {
            physics::BoundInertia(total.I);
            dBodySetMass(body, &total);
        }
        HoldWhilePinned();
    } else {
        UpdateGeometryPositions();
    }
    SetTimeStamp();
    initialized = true;
}

// A pinned body is put back at its start matrix once a frame, but a world at a fixed frequency may
// take many steps in one frame: kinematic, it takes no force from gravity or its joints in them
// (ODE moves it only by its velocity, which the pin keeps at 0) and holds what hangs on it.
void Kro_ODE_BodyCollision::HoldWhilePinned() {
    if (!body || disableForces == (dBodyIsKinematic(body) != 0)) return;
    if (disableForces)
        dBodySetKinematic(body);
    else
        dBodySetDynamic(body);
}

void Kro_ODE_BodyCollision::UpdateGeometryPositions() {
    if (useDynamics || SpaceLocked()) return;
    D3DXMATRIX m = StartMatrix();
    for (int i = 0; i < shapes.GetItemCount(); ++i) {
        ODE_GeometryItem* record = GetGeometryItem(i);
        if (!record || !record->geometry) continue;
        D3DXMATRIX s, t;
        D3DXMatrixIdentity(&s);
        if (record->shapeType == KRO_SHAPE_BOX)
            D3DXMatrixScaling(&s, record->size.x * scale.x, record->size.y * scale.y, record->size.z * scale.z);
        else if (record->shapeType == KRO_SHAPE_SPHERE)
            D3DXMatrixScaling(&s, record->radius, record->radius, record->radius);
        D3DXMatrixTranslation(&t, record->position.x, record->position.y, record->position.z);
        D3DXMATRIX q = s * record->GetRotationMatrix() * t * m;
        // The shape's size scales its rows only: the turn is taken without it, so that a size of 0
        // still gives a rotation.
        D3DXMATRIX turn = record->GetRotationMatrix() * t * m;
        // A placement that is not finite leaves the geometry where it is.
        if (!physics::Finite(q) || !physics::Finite(turn)) continue;
        // ODE planes are not placeable: they take their plane parameters only.
        if (dGeomGetClass(record->geometry) != dPlaneClass) {
            dGeomSetPosition(record->geometry, q._41, q._42, q._43);
            dMatrix3 r;
            ToODERotation(turn, r);
            dGeomSetRotation(record->geometry, r);
        } else {
            dGeomPlaneSetParams(record->geometry, q._21, q._22, q._23, q._21 * q._41 + q._22 * q._42 + q._23 * q._43);
        }
    }
    lastMatrix = m;
}
