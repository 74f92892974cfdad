// The value operator's life: construction, the once-per-frame computation, the toggle of
// CallChannel and the file record.
#include "logic/value_operator.h"

#include "logic/operator_records.h"
#include "scene/device_channel.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "outside/frame_time_source.h"
#include "outside/plain_value.h"

// value starts at 0.0, which is where the counters of operations 9 and 10 begin.
Kro_ValueOperator::Kro_ValueOperator() {
    SetChannelName("ValueOperator");
    SetChildCreationCount(0);
    SetChildCreateType(logic::AnyTypeListLink("Different types", "All types"), 0);
    value = 0.0f;
    if (engine) {
        // The time base is created for this operator and deleted by the destructor. The device is
        // a unique channel and is not deleted.
        timeBase = static_cast<FrameTimeSource*>(engine->InitChannelFromType(KRO_FRAME_TIME_SOURCE_GUID, nullptr, false));
        device = static_cast<Kro_DX8_DirectGraphicsChannel*>(
            engine->GetUniqueChannel(KRO_DX8_DEVICE_GUID, nullptr));
    }
}

Kro_ValueOperator::~Kro_ValueOperator() { delete timeBase; }

// Later calls in the same frame return the stored value, so stateful operations advance at most
// once per frame through this path.
float Kro_ValueOperator::GetFloat() {
    if (CheckRenderCount()) value = CalculateValue();
    return value;
}

// This flip is not gated by the per-frame check, so every call flips the toggle. Every other
// operation ignores CallChannel.
void Kro_ValueOperator::CallChannel() {
    if (operation == 18) toggle = outside::IsSwitchOn(toggle) ? 0.0f : 1.0f;
}

void Kro_ValueOperator::SetOperationType(int newOperation) { operation = newOperation; }

int Kro_ValueOperator::GetOperationType() { return operation; }

bool Kro_ValueOperator::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagInt(kOperationTag, operation);
    return true;
}

bool Kro_ValueOperator::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    outside::LoadValueTag(loader, kOperationTag, &operation, sizeof operation, this);
    return true;
}

void Kro_ValueOperator::DoDependencyInit(Vek_List* dependencies) {
    AddChannelGuidDepend(KRO_FRAME_TIME_SOURCE_GUID, dependencies);
    AddChannelGuidDepend(KRO_DX8_DEVICE_GUID, dependencies);
}

// Speed divides by this value and skips the division when it is 0.
float Kro_ValueOperator::FrameSeconds() { return timeBase ? timeBase->GetFrameTime() * 0.04f : 0.0f; }
