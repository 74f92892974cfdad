// The matrix operator's life: construction, the once-per-frame computation and the file record.
#include "logic/matrix_operator.h"

#include "logic/operator_records.h"
#include "physics/ode_world.h"
#include "scene/device_channel.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/frame_time_source.h"
#include "outside/plain_value.h"

Kro_MatrixOperator::Kro_MatrixOperator() {
    SetChannelName("MatrixOperator");
    SetChildCreationCount(0);
    SetChildCreateType(logic::AnyTypeListLink("Matrix Operands", "Type depends on setting!"), 0);
    // Without an engine, no device, time base or ODE world is fetched.
    if (engine) {
        device = static_cast<Kro_DX8_DirectGraphicsChannel*>(
            engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
        // The time base is created for this operator, not looked up, so the destructor deletes it.
        // The device and the ODE world are unique channels and are never deleted here.
        timeBase = static_cast<FrameTimeSource*>(engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, nullptr, false));
        world = static_cast<Kro_ODE_World*>(engine->GetUniqueChannel(KRO_ODE_WORLD_GUID, nullptr));
    }
    // lastResult starts as the identity, so GetMatrix returns the identity until the first
    // computation succeeds.
    D3DXMatrixIdentity(&defaultMatrix);
    lastResult = defaultMatrix;
}

Kro_MatrixOperator::~Kro_MatrixOperator() { delete timeBase; }

void Kro_MatrixOperator::CallChannel() { GetMatrix(); }

// CheckRenderCount lets the computation run only on the first call of a frame, and later calls in
// the same frame return the cached lastResult. When matrixStore is set, each new result is also
// written through it, so the store changes at most once per frame.
D3DXMATRIX Kro_MatrixOperator::GetMatrix() {
    if (CheckRenderCount()) {
        lastResult = CalculateMatrix();
        if (matrixStore) *matrixStore = lastResult;
    }
    return lastResult;
}

void Kro_MatrixOperator::SetOperationType(int newOperation) { operation = newOperation; }

int Kro_MatrixOperator::GetOperationType() { return operation; }

// The record is the channel base record followed by the operation number under kOperationTag.
// LoadChannel reads the two back in the same order.
bool Kro_MatrixOperator::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagInt(kOperationTag, operation);
    return true;
}

bool Kro_MatrixOperator::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    outside::LoadValueTag(loader, kOperationTag, &operation, sizeof operation, this);
    return true;
}

void Kro_MatrixOperator::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_DX8_DEVICE_GUID, dependencies);
}
