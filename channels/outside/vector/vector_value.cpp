/*
 * Holds one vector. When another vector channel is linked, its vector replaces the stored one on
 * the first read in each render count. SetVector uses up the current count, so a vector that is
 * set stays the frame's vector. SaveChannel and LoadChannel keep the three floats as one 12-byte
 * block under its tag.
 */
#include "vector_value.h"

#include "morvane/tagged_file.h"
#include "outside/plain_value.h"

// The saved block starts at stored.x and spans the whole vector, so it must be exactly three
// packed floats.
static_assert(sizeof(D3DXVECTOR3) == 12);

VectorValue::VectorValue() {
    SetChannelName("Value Vector");
    // Nothing is auto-created; the single value link is declared as link 0.
    SetChildCreationCount(0);
    SetChildCreateType(outside::ValueLink("Value Vector", KRO_VECTOR_CHANNEL_GUID), 0);
}

void VectorValue::CallChannel() { GetVector(); }

D3DXVECTOR3 VectorValue::GetVector() {
    if (CheckRenderCount())
        outside::ReadLinkedValue<Kro_VectorChannel>(this, KRO_VECTOR_CHANNEL_GUID, stored,
                                                    [](Kro_VectorChannel* child) { return child->GetVector(); });
    return stored;
}

void VectorValue::SetVector(D3DXVECTOR3 vector) {
    stored = vector;
    CheckRenderCount();  // the set vector is this frame's: a linked one does not replace it now
}

bool VectorValue::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagBlock(kVectorTag, &stored.x, sizeof stored);
    return true;
}

bool VectorValue::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    outside::LoadValueTag(loader, kVectorTag, &stored.x, sizeof stored, this);
    return true;
}
