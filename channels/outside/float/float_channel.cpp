/*
 * Implements the plain float value channel. GetFloat reads a linked float channel only on the
 * first call of a frame, as CheckRenderCount reports; after that it returns `value` as stored.
 * SetFloat stores the value and uses up that first-read check, so a link cannot overwrite it until
 * the next frame. Saving and loading add the FLTV tag after the base channel record.
 */
#include "outside/float_channel.h"

#include "morvane/tagged_file.h"
#include "outside/plain_value.h"

Kro_FloatChannel::Kro_FloatChannel() {
    SetChannelName("Value");
    SetChildCreationCount(0);
    SetChildCreateType(outside::ValueLink("Value", KRO_FLOAT_CHANNEL_GUID), 0);
}

Kro_FloatChannel::~Kro_FloatChannel() = default;

void Kro_FloatChannel::CallChannel() { GetFloat(); }

float Kro_FloatChannel::GetFloat() {
    if (CheckRenderCount())
        outside::ReadLinkedValue<Kro_FloatChannel>(this, KRO_FLOAT_CHANNEL_GUID, value,
                                                   [](Kro_FloatChannel* child) { return child->GetFloat(); });
    return value;
}

float Kro_FloatChannel::GetOldFloat() { return value; }

void Kro_FloatChannel::SetFloat(float newValue) {
    value = newValue;
    CheckRenderCount();  // the set value is this frame's: a linked one does not replace it now
}

bool Kro_FloatChannel::SaveChannel(VekFileSaver& saver) {
    // When the base record fails, the method returns false before writing the value tag.
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagFloat(kValueTag, value);
    return true;
}

bool Kro_FloatChannel::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    outside::LoadValueTag(loader, kValueTag, &value, sizeof value, this);
    return true;
}
