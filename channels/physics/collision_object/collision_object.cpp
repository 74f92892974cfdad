// The collision object channel: links, settings, file record, the polygon list and its records.
#include "physics/collision_object.h"

#include <new>

#include "vector_ops.h"

#include "morvane/tagged_file.h"
#include "scene/object_channel.h"

namespace {
// The record tags.
constexpr const char* kTreeDepthTag = "COTD";
constexpr const char* kLeafCountTag = "COLC";
}  // namespace

// Sets no children to be created, so the linked 3D object on link 0 comes only from the scene; the
// type is the one the header names for that link.
Kro_DX8_CollisionObject::Kro_DX8_CollisionObject() {
    SetChildCreationCount(0);
    SetChildCreateType(physics::MakeLink("Objects", "DX8 3D Object", KRO_OBJECT_CHANNEL_GUID, 0), 0);
    SetChannelName("DX8 CollisionObject");
}

// Frees the tree nodes and every triangle record, which the polygon list holds as raw pointers
// this channel owns.
Kro_DX8_CollisionObject::~Kro_DX8_CollisionObject() { Release(); }

void Kro_DX8_CollisionObject::CallChannel() {}

// Only the two tree settings follow the base record; the triangles are not saved but gathered
// again from the linked object.
bool Kro_DX8_CollisionObject::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagInt(kTreeDepthTag, treeDepth);
    saver.SaveTagInt(kLeafCountTag, leafPolygonCount);
    return true;
}

// A missing tag leaves the current value; a read value passes through the setters, so a depth of
// 40 loads as 16 and a leaf count of 0 as 1.
bool Kro_DX8_CollisionObject::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    int32_t value = 0;
    if (loader.ReadTagInt(kTreeDepthTag, &value)) SetTreeDepth(value);
    if (loader.ReadTagInt(kLeafCountTag, &value)) SetTreePolyLeafCount(value);
    return true;
}

// Deleting the root deletes the whole tree, since each node deletes its children. The bounds and
// the flat tree are emptied too, so no list index from the old triangles stays behind.
void Kro_DX8_CollisionObject::Release() {
    delete root;
    root = nullptr;
    for (int i = 0; i < polygons.GetItemCount(); ++i) delete static_cast<PolygonInfoItem*>(polygons.GetItem(i));
    polygons.ReleaseItems();
    bounds.clear();
    ClearFlatTree();
    treeValid = false;
}

// firstIndex keeps only its low 16 bits, so 70000 is stored as 4464.
bool Kro_DX8_CollisionObject::AddPolygon(const D3DXVECTOR3& v0, const D3DXVECTOR3& v1, const D3DXVECTOR3& v2,
                                         uint32_t firstIndex, D3DXVECTOR3* boundsMin, D3DXVECTOR3* boundsMax,
                                         bool first) {
    auto* polygon = new (std::nothrow) PolygonInfoItem;
    if (!polygon) return false;
    polygon->vertex[0] = v0;
    polygon->vertex[1] = v1;
    polygon->vertex[2] = v2;
    polygon->firstIndex = uint16_t(firstIndex);
    polygon->edge1 = v1 - v0;
    polygon->edge2 = v2 - v0;
    D3DXVec3Cross(&polygon->normal, &polygon->edge1, &polygon->edge2);
    D3DXVec3Normalize(&polygon->normal, &polygon->normal);
    polygon->listIndex = polygons.AddItem(polygon);
    // On failure the record is taken off the list and deleted, so the list and `bounds` keep the
    // same indices.
    if (polygon->listIndex < 0 || !AddBounds(*polygon)) {
        if (polygon->listIndex >= 0) polygons.RemoveItem(polygon->listIndex);
        delete polygon;
        return false;
    }
    // With `first` the bounds start at vertex 2 and are then widened over all three corners, so
    // the first triangle's bounds are exactly its own.
    if (first) *boundsMin = *boundsMax = v2;
    for (const D3DXVECTOR3& v : polygon->vertex) {
        D3DXVec3Minimize(boundsMin, boundsMin, &v);
        D3DXVec3Maximize(boundsMax, boundsMax, &v);
    }
    return true;
}

// Uses Lower and Higher, the operations the flat tree's group tests use, so both paths compute the
// same bounds for a triangle.
bool Kro_DX8_CollisionObject::AddBounds(const PolygonInfoItem& polygon) {
    TriangleBounds b;
    for (int axis = 0; axis < 3; ++axis) {
        b.low[axis] = b.high[axis] = collision::Axis(polygon.vertex[0], axis);
        for (int k = 1; k < 3; ++k) {
            b.low[axis] = collision::Lower(b.low[axis], collision::Axis(polygon.vertex[k], axis));
            b.high[axis] = collision::Higher(b.high[axis], collision::Axis(polygon.vertex[k], axis));
        }
    }
    // Grows the vector to listIndex + 1 entries; an allocation failure is reported as false and
    // not thrown.
    try {
        bounds.resize(size_t(polygon.listIndex) + 1);
    } catch (const std::bad_alloc&) {
        return false;
    }
    bounds[size_t(polygon.listIndex)] = b;
    return true;
}

PolygonInfoItem* Kro_DX8_CollisionObject::GetPolygonInfoItem(unsigned long index) {
    if (index >= static_cast<unsigned long>(polygons.GetItemCount())) return nullptr;
    return static_cast<PolygonInfoItem*>(polygons.GetItem(int(index)));
}

void Kro_DX8_CollisionObject::SetTreeDepth(int depth) {
    // Clamps to 1..16: 0 becomes 1, 20 becomes 16.
    treeDepth = depth < 1 ? 1 : depth > kMaxTreeDepth ? kMaxTreeDepth : depth;
}
int Kro_DX8_CollisionObject::GetTreeDepth() { return treeDepth; }
void Kro_DX8_CollisionObject::SetTreePolyLeafCount(int count) { leafPolygonCount = count < 1 ? 1 : count; }
int Kro_DX8_CollisionObject::GetTreePolyLeafCount() { return leafPolygonCount; }
int Kro_DX8_CollisionObject::GetCreationTime() { return creationTime; }
int Kro_DX8_CollisionObject::GetTreeMemorySize() { return treeMemorySize; }
int Kro_DX8_CollisionObject::GetTreeNodeCount() { return treeNodeCount; }
bool Kro_DX8_CollisionObject::GetIfValidTree() { return treeValid; }
int Kro_DX8_CollisionObject::GetAvarageLeafPolyCount() { return averageLeafPolygonCount; }

D3DXVECTOR3 Kro_DX8_CollisionObject::GetMinBoxFirstNode() {
    // May build the tree first; without a tree the result is the zero vector.
    EnsureTree();
    return root ? root->boxMin : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

D3DXVECTOR3 Kro_DX8_CollisionObject::GetMaxBoxFirstNode() {
    EnsureTree();
    return root ? root->boxMax : D3DXVECTOR3(0.0f, 0.0f, 0.0f);
}

float Kro_DX8_CollisionObject::Square(float x) { return x * x; }
