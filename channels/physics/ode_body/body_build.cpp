// The ODE Body's body: building it from the shapes, its pose per frame, and the matrix conversions
// between Direct3D's row-vector matrices and ODE's rotations.
#include <cmath>
#include <cstring>

#include "outside/float_channel.h"
#include "outside/frame_time_source.h"
#include "physics/collision_object.h"
#include "physics/ode_body.h"
#include "physics/ode_values.h"
#include "physics/ode_world.h"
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
    D3DXMatrixIdentity(&m);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) m(row, col) = float(r[4 * col + row]);
    m._41 = float(p[0]);
    m._42 = float(p[1]);
    m._43 = float(p[2]);
    return m;
}

// ODE's own mass check lets values that are not finite through, and huge or tiny ones: a mass
// within the bounds, a centre within the length bound, and an inertia whose diagonal lies within
// what those bounds give (a mass at the length bound, or at a thousandth of a unit) are taken.
bool Usable(const dMass& mass) {
    using namespace physics;
    if (!(mass.mass >= kMinMass && mass.mass <= kMaxMass)) return false;
    if (!Within(mass.c[0], mass.c[1], mass.c[2], kMaxLength)) return false;
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            if (!Within(mass.I[row * 4 + column], kMaxMass * kMaxLength * kMaxLength)) return false;
    for (int axis = 0; axis < 3; ++axis)
        if (!(mass.I[axis * 4 + axis] >= kMinMass * 1e-6)) return false;
    return true;
}

}  // namespace

void Kro_ODE_BodyCollision::ToODERotation(const D3DXMATRIX& m, double* result) {
    D3DXMATRIX rotation = GetMatrixRotation(m);
    // ODE aborts on a rotation it cannot normalise: a matrix with a zero-scaled axis or a value
    // that is not finite turns nothing.
    for (int row = 0; row < 3; ++row) {
        D3DXVECTOR3 axis(rotation(row, 0), rotation(row, 1), rotation(row, 2));
        float length = D3DXVec3Length(&axis);
        if (!(length > 0.5f && length < 1.5f)) {
            D3DXMatrixIdentity(&rotation);
            break;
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
    D3DXMATRIX result;
    D3DXMatrixIdentity(&result);
    ODE_GeometryItem* first = GetGeometryItem(0);
    // A plane has no pose of its own to read.
    if (!first || !first->geometry || dGeomGetClass(first->geometry) == dPlaneClass) return result;
    result = PoseMatrix(dGeomGetPosition(first->geometry), dGeomGetRotation(first->geometry));
    if (scaled) {
        D3DXMATRIX s;
        D3DXMatrixScaling(&s, scale.x, scale.y, scale.z);
        result = s * result;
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
    if (disableForces) {
        if (body) {
            dBodySetLinearVel(body, 0, 0, 0);
            dBodySetAngularVel(body, 0, 0, 0);
        }
        SetBodyPositionFromMatrix();
    }
    if (angularDampen != 0.0f && body) {
        const dReal* w = dBodyGetAngularVel(body);
        dReal t = timeBase ? timeBase->GetFrameTime() : 1.0f;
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
            dMassAdjust(&record->mass, record->massValue);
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
        // Shapes without volume or mass, or with a mass or inertia beyond the bounds, give no
        // valid mass: the body keeps ODE's default one.
        bool validMass = Usable(total) && dMassCheck(&total) != 0;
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
        if (validMass) dBodySetMass(body, &total);
    } else {
        UpdateGeometryPositions();
    }
    SetTimeStamp();
    initialized = true;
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
