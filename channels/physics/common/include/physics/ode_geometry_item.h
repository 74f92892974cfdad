#pragma once
// ODE_GeometryItem: one shape of an ODE Body (a box, a sphere, the triangle meshes of its linked
// collision objects, or a plane). The ODE Body owns the records and their geometries; each
// geometry's data pointer (dGeomSetData) names its record, and the ODE World's contact callback
// reads the surface fields (use bounce, bounce, bounce velocity, mu, slip) through it.
//
// Virtual operations: the destructor (destroys the geometry the record owns), GetRotationMatrix.
// The record's file image (264 bytes) is written and read by the ODE Body.
#include <cstdint>
#include <cstring>

#include <ode/ode.h>

#include "d3dx8/d3dx8math.h"

// Shape types.
constexpr uint8_t KRO_SHAPE_BOX = 0;
constexpr uint8_t KRO_SHAPE_SPHERE = 1;
constexpr uint8_t KRO_SHAPE_COLLISION_OBJECT = 2;
constexpr uint8_t KRO_SHAPE_PLANE = 3;

class ODE_GeometryItem {
public:
    static constexpr int kNameLength = 40;

    ODE_GeometryItem() { std::strcpy(name, "Unnamed"); }
    // A copy carries every field, the geometry handles included, but owns no geometry.
    ODE_GeometryItem(const ODE_GeometryItem& other) { CopyFields(other, true); }
    ODE_GeometryItem& operator=(const ODE_GeometryItem& other) {
        if (this != &other) CopyFields(other, true);
        return *this;
    }
    virtual ~ODE_GeometryItem() {
        if (ownsGeometry && geometry) dGeomDestroy(geometry);
    }

    // The shape's turn: yaw -angle[0] (about y), pitch -angle[1] (about x), roll -angle[2] (about z).
    virtual D3DXMATRIX GetRotationMatrix() {
        D3DXMATRIX z, x, y;
        D3DXMatrixRotationZ(&z, -angles.z);
        D3DXMatrixRotationX(&x, -angles.y);
        D3DXMatrixRotationY(&y, -angles.x);
        return z * x * y;
    }

    // Copies the shape's settings; the handles (and the mass record) only when asked.
    void CopyFields(const ODE_GeometryItem& other, bool withHandles) {
        if (withHandles) {
            geometry = other.geometry;
            innerGeometry = other.innerGeometry;
        }
        mass = other.mass;
        shapeType = other.shapeType;
        massValue = other.massValue;
        radius = other.radius;
        size = other.size;
        position = other.position;
        angles = other.angles;
        useBounce = other.useBounce;
        bounce = other.bounce;
        bounceVelocity = other.bounceVelocity;
        mu = other.mu;
        slip = other.slip;
        std::memcpy(name, other.name, sizeof name);
        name[kNameLength - 1] = '\0';
    }

    // The geometry placed in the world: a geometry transform for a dynamic shape, the geometry
    // itself for a static one. Owned by a record that a body keeps (see ownsGeometry).
    dGeomID geometry = nullptr;
    // The box or sphere inside a dynamic shape's transform (destroyed with the transform).
    dGeomID innerGeometry = nullptr;
    // The shape's mass, as last computed when its body was built.
    dMass mass{};
    uint8_t shapeType = KRO_SHAPE_BOX;
    float massValue = 5.0f;
    float radius = 1.0f;
    D3DXVECTOR3 size{1.0f, 1.0f, 1.0f};     // box edge lengths
    D3DXVECTOR3 position{0.0f, 0.0f, 0.0f};  // relative to the body
    D3DXVECTOR3 angles{0.0f, 0.0f, 0.0f};    // radians: about y, about x, about z
    bool useBounce = true;
    float bounce = 0.5f;
    float bounceVelocity = 0.1f;
    float mu = 1.0f;
    float slip = 1.0f;
    char name[kNameLength] = {};
    // True for the records a body keeps: deleting one destroys its geometry. Copies own nothing.
    bool ownsGeometry = false;
};
