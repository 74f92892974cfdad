// The ODE Body's file record, after the matrix channel's own.
#include <cmath>
#include <cstdint>

#include "morvane/tagged_file.h"
#include "physics/ode_body.h"
#include "shape_record.h"

namespace {
constexpr const char* kCountTag = "BDIC";
constexpr const char* kShapeTag = "BDI2";
constexpr const char* kOldShapeTag = "BDIG";
constexpr const char* kEmptyShapeTag = "BDEG";
constexpr const char* kDampenTag = "BDAV";
constexpr const char* kDisableForcesTag = "BDDF";
constexpr const char* kUseDynamicsTag = "BDUD";
}  // namespace

bool Kro_ODE_BodyCollision::SaveChannel(VekFileSaver& saver) {
    if (!Kro_MatrixChannel::SaveChannel(saver)) return false;
    int32_t count = shapes.GetItemCount();
    saver.SaveTagInt(kCountTag, count);
    for (int i = 0; i < count; ++i) {
        ODE_GeometryItem* record = GetGeometryItem(i);
        if (!record) {
            saver.SaveTag(kEmptyShapeTag);
            continue;
        }
        uint8_t block[shape_record::kCurrentSize];
        shape_record::Pack(*record, block);
        saver.SaveTagBlock(kShapeTag, block, sizeof block);
    }
    saver.SaveTagFloat(kDampenTag, angularDampen);
    uint8_t flag = disableForces ? 1 : 0;
    saver.SaveTagBlock(kDisableForcesTag, &flag, 1);
    flag = useDynamics ? 1 : 0;
    saver.SaveTagBlock(kUseDynamicsTag, &flag, 1);
    return true;
}

bool Kro_ODE_BodyCollision::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Kro_MatrixChannel::LoadChannel(loader, group)) return false;
    int32_t count = 0;
    if (loader.ReadTagInt(kCountTag, &count)) {
        for (int32_t i = 0; i < count; ++i) {
            uint8_t block[shape_record::kOldSize] = {};
            if (loader.NextTag(kOldShapeTag)) {
                loader.ReadBlock(block, shape_record::kOldSize);
                SetGeometryItem(shape_record::UnpackOld(block), i);
            } else if (loader.NextTag(kShapeTag)) {
                loader.ReadBlock(block, shape_record::kCurrentSize);
                SetGeometryItem(shape_record::Unpack(block), i);
            } else if (loader.NextTag(kEmptyShapeTag)) {
                // an empty entry: index i stays as it is
            } else {
                // Nothing of a shape is next, so no later index finds one either: a count that
                // names more shapes than the file holds ends here instead of spinning through it.
                break;
            }
        }
    }
    float dampen = 0.0f;
    if (loader.ReadTagFloat(kDampenTag, &dampen) && std::isfinite(dampen)) angularDampen = dampen;
    uint8_t flag = 0;
    if (loader.NextTag(kDisableForcesTag)) {
        loader.ReadBlock(&flag, 1);
        disableForces = flag != 0;
    }
    if (loader.NextTag(kUseDynamicsTag)) {
        loader.ReadBlock(&flag, 1);
        useDynamics = flag != 0;
    }
    return true;
}
