#pragma once
// Kro_ODE_BodyCollision ("ODE Body", type 19D6E231-94FF-FC66-A5E4-32189FD4DD4C, base type the
// matrix channel): a matrix channel whose matrix is the pose of a rigid body of the ODE World.
// It keeps a list of shapes (ODE_GeometryItem) and builds from them either a dynamic body (an ODE
// body carrying a geometry transform per box or sphere, its mass summed from the shapes) or, when
// a shape is a plane or a collision object, static geometries placed by its start matrix.
//
// Links: 0 "Start position" (a matrix), 1 "Enable Body" (a value: 1 or more runs the body, less
// releases it and passes the start matrix through), 2 "Collision object" (list of collision
// objects whose triangles a collision-object shape stands for).
//
// Virtual operations: the twelve of Vek_Channel, GetMatrix (slot 12, computes the pose once per
// frame) and SetMatrix (slot 13, the matrix channel's), then Release ... GetBodyGetRelPointVel
// in the order below. The ODE World calls CollideSphere and CollideBox, the ODE Joint GetBodyID.
// Keep the order; append only.
//
// File record: the matrix channel's record, then "BDIC" (int32 shape count), per shape "BDI2"
// (264-byte shape record) or "BDEG" (an empty entry, no block), "BDAV" (float angular dampen),
// "BDDF" (1 byte disable forces), "BDUD" (1 byte use dynamics). Older files hold "BDIG" (288-byte
// shape records, read only).
//
// Safety: a start matrix, shape or value that is not finite is not handed to ODE (the body keeps
// its pose, the shape its previous value), and while the world collides its space the body
// neither builds, moves nor releases anything: it answers with its last matrix until then.
//
// Mesh collision: a body never collides with the triangles of a 3D object it places itself (through
// the object's object or offset matrix, directly or through static ODE Bodies placed by it), as
// ODE never collides the shapes of one body: such triangles move with the body, and their push
// would drive it on without end.
//
// Pinned bodies: with forces disabled, a body is put back at its start matrix with no velocity
// each frame, and is kinematic in between (no force moves it in the world's steps, however many a
// frame takes); it holds the bodies joined to it as if its mass were infinite.
//
// Mass: ODE needs a body's centre of mass at its origin. A body whose shapes sum to a mass centred
// elsewhere keeps its ODE body at the centre of mass and its geometries offset back, so every pose
// this channel returns is the pose of the body frame its shapes are placed in.
#include <memory>

#include <ode/ode.h>

#include "d3dx8/d3dx8math.h"
#include "morvane/vek_list.h"
#include "outside/matrix_channel.h"
#include "physics/ode_geometry_item.h"
#include "physics/physics_types.h"

class FrameTimeSource;
class Kro_DX8_CollisionObject;
class Kro_ODE_World;

class KRO_PHYSICS_API Kro_ODE_BodyCollision : public Kro_MatrixChannel {
public:
    Kro_ODE_BodyCollision();
    ~Kro_ODE_BodyCollision() override;

    // Reads the matrix and drops it.
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    // Depends on the ODE World.
    void DoDependencyInit(Vek_List* dependencies) override;

    // Slot 12: the body's pose of this frame (builds the body on first use).
    D3DXMATRIX GetMatrix() override;

    // From slot 14 on.
    // Destroys the body and every shape's geometry.
    virtual void Release();
    // The first shape's pose; `scaled` puts the start matrix's scale in front.
    virtual D3DXMATRIX GetBodyMatrix(bool scaled);
    virtual D3DXMATRIX GetNonSizedBodyMatrix();
    virtual void InitializeBody();
    // Places the body at the start matrix (without its scale) and takes the scale.
    virtual void SetBodyPositionFromMatrix();
    virtual int GetGeometryCount();
    virtual ODE_GeometryItem* GetGeometryItem(int index);
    // Copies the item's settings into the record at index (made when missing).
    virtual void SetGeometryItem(ODE_GeometryItem item, int index);
    virtual void AddGeometryItem();
    virtual void RemoveGeometryItem(int index);
    virtual dBodyID GetBodyID();
    virtual void SetIfUseDynamics(bool useDynamics);
    virtual bool GetIfUseDynamics();
    // Places the static geometries by the start matrix.
    virtual void UpdateGeometryPositions();
    virtual D3DXMATRIX GetOldMatrix();
    // The matrix's rotation without scale.
    virtual D3DXMATRIX GetMatrixRotation(D3DXMATRIX matrix);
    // The transposed upper 3x3 as ODE's 3x4 rotation (12 doubles).
    virtual void GetODERotationMatrix(D3DXMATRIX matrix, double* result);
    // Mesh collision of a collision-object shape with an ODE sphere or box; the contacts written.
    virtual unsigned long CollideSphere(dGeomID other, unsigned long flags, dContactGeom* contacts,
                                        unsigned long skip);
    virtual unsigned long CollideBox(dGeomID other, unsigned long flags, dContactGeom* contacts,
                                     unsigned long skip, dGeomID own);
    virtual bool SphereTriangleCollision(D3DXVECTOR3& point, D3DXVECTOR3& center, D3DXVECTOR3& edge1,
                                         D3DXVECTOR3& edge2, D3DXVECTOR3& vertex0);
    virtual bool SphereEdgeCollision(D3DXVECTOR3& a, D3DXVECTOR3& b, D3DXVECTOR3& center, D3DXVECTOR3& push,
                                     float radius);
    virtual void CalculateSphereBounds(D3DXMATRIX objectWorld, D3DXVECTOR3 center, float radius);
    virtual bool GetIfPlaneContainsPoint(D3DXVECTOR3& p0, D3DXVECTOR3& p1, D3DXVECTOR3 p2, D3DXVECTOR3& point);
    virtual float GetPointEdgeDistance(D3DXVECTOR3& a, D3DXVECTOR3& b, D3DXVECTOR3& point, D3DXVECTOR3& offset);
    virtual void CreateBoxFromPoly(D3DXVECTOR3& a, D3DXVECTOR3& b, D3DXVECTOR3& opposite, double* position,
                                   double* rotation, double* sides, D3DXVECTOR3& normal);
    virtual void CalculateBoxBounds(D3DXMATRIX objectWorld, D3DXMATRIX box, const double* sides);
    // ODE's box-box test.
    virtual int dBoxBox(const double* p1, const double* R1, const double* side1, const double* p2,
                        const double* R2, const double* side2, double* normal, double* depth, int* returnCode,
                        int maxContacts, dContactGeom* contacts, int skip);
    // The closest approach of two lines pa + alpha ua and pb + beta ub.
    virtual void lineClosestApproach(const double* pa, const double* ua, const double* pb, const double* ub,
                                     double* alpha, double* beta);
    virtual void SetAngularVelocityDampenValue(float value);
    virtual float GetAngularVelocityDampenValue();
    virtual void SetIfDisableForces(bool disable);
    virtual bool GetIfDisableForces();
    // Use dynamics on and an enable value of 1 or more linked.
    virtual bool GetIfRunningDynamics();
    virtual D3DXVECTOR3 GetLinearVelocityVector();
    virtual D3DXVECTOR3 GetAngularVelocityVector();
    virtual D3DXVECTOR3 GetForceVector();
    virtual D3DXVECTOR3 GetTorqueVector();
    virtual D3DXVECTOR3 GetBodyGetRelPointVel(D3DXVECTOR3 point);
    // Has the collision objects of link 2 compute their world matrices now. The world calls it
    // before it collides, so that whatever places their 3D objects (often an ODE Body) moves or
    // builds its geometries then and not inside the collide.
    virtual void UpdateCollisionObjectWorlds();

private:
    // True while the world collides its space: geometries must stay as they are.
    bool SpaceLocked();
    // The collision object at position `position` of link 2, or null.
    Kro_DX8_CollisionObject* CollisionObjectAt(int position);
    // The same, for colliding with the geometry `other`: null also when the collision object's
    // 3D object moves with the body of `other` (see Mesh collision above).
    Kro_DX8_CollisionObject* CollidingObjectAt(int position, dGeomID other);
    // The matrix of link 0, or the identity.
    D3DXMATRIX StartMatrix();
    bool HasStartMatrix();
    // GetODERotationMatrix(GetMatrixRotation(m)), the identity when m has no usable rotation.
    void ToODERotation(const D3DXMATRIX& m, double* result);
    // Sets the query box to the bounds of the box [min, max] carried by `m`.
    void SetQueryBoxFromCorners(const D3DXVECTOR3& min, const D3DXVECTOR3& max, const D3DXMATRIX& m);
    void DeleteShapes();
    // Makes the body kinematic while forces are disabled, dynamic otherwise (see Pinned bodies).
    void HoldWhilePinned();
    // The inverse of an object matrix for the mesh collision, null when it has none.
    const D3DXMATRIX* InverseOf(const D3DXMATRIX& m);

    Kro_ODE_World* world = nullptr;
    dBodyID body = nullptr;
    bool initialized = false;
    Vek_List shapes;  // of ODE_GeometryItem*, owned
    D3DXMATRIX lastMatrix;
    bool useDynamics = true;
    D3DXVECTOR3 queryBoxMin{0.0f, 0.0f, 0.0f};
    D3DXVECTOR3 queryBoxMax{0.0f, 0.0f, 0.0f};
    float angularDampen = 0.0f;
    FrameTimeSource* timeBase = nullptr;
    bool disableForces = false;
    D3DXVECTOR3 scale{1.0f, 1.0f, 1.0f};
    // Centre of mass in the body frame (see Mass above).
    D3DXVECTOR3 massCentre{0.0f, 0.0f, 0.0f};
    // The last matrix InverseOf inverted, and its answer.
    bool inverseKept = false;
    bool keptInvertible = false;
    D3DXMATRIX keptMatrix;
    D3DXMATRIX keptInverse;
    // The lists the mesh colliders fill in a call, kept between calls (made at the first).
    struct MeshLists;
    std::unique_ptr<MeshLists> meshLists;
    MeshLists& Lists();
};
