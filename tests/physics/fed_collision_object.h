#pragma once
// A collision object fed with hand-made triangles: its gathering and its object matrix come from
// the test instead of a linked 3D object (a placeholder channel on link 0 stands for the object).
#include <array>
#include <vector>

#include "physics/collision_object.h"

class FedCollisionObject : public Kro_DX8_CollisionObject {
public:
    using Triangle = std::array<D3DXVECTOR3, 3>;

    FedCollisionObject() { D3DXMatrixIdentity(&world); }

    bool BuildPolygonList(D3DXVECTOR3* boundsMin, D3DXVECTOR3* boundsMax) override {
        if (!GetChild(0)) return false;
        for (size_t i = 0; i < triangles.size(); ++i)
            AddPolygon(triangles[i][0], triangles[i][1], triangles[i][2], uint32_t(3 * i), boundsMin, boundsMax, i == 0);
        ++gathered;
        return true;
    }
    D3DXMATRIX GetObjectWorld() override { return world; }
    void AddBoxCollisionPolygonsToList(Vek_List* list, D3DXVECTOR3* boxMin, D3DXVECTOR3* boxMax) override {
        ++boxQueries;
        Kro_DX8_CollisionObject::AddBoxCollisionPolygonsToList(list, boxMin, boxMax);
    }
    // As if that many box queries had been made.
    void SetQueryStamp(uint32_t stamp) { queryStamp = stamp; }

    std::vector<Triangle> triangles;
    D3DXMATRIX world;
    int gathered = 0;
    int boxQueries = 0;  // calls of the box query's slot
};
