#include "text_value.h"

#include "morvane/tagged_file.h"
#include "outside/plain_value.h"

TextValue::TextValue() {
    SetChannelName("Text");
    SetChildCreationCount(0);
    SetChildCreateType(outside::ValueLink("Text", KRO_TEXT_CHANNEL_GUID), 0);
}

void TextValue::CallChannel() { GetText(); }

const char* TextValue::GetText() {
    if (CheckRenderCount()) {
        const char* linked = text.c_str();
        outside::ReadLinkedValue<TextChannel>(this, KRO_TEXT_CHANNEL_GUID, linked,
                                              [](TextChannel* child) { return child->GetText(); });
        Store(linked);
    }
    return text.c_str();
}

void TextValue::SetText(const char* newText) {
    Store(newText);
    CheckRenderCount();  // the set text is this frame's: a linked one does not replace it now
}

void TextValue::Store(const char* newText) {
    if (!newText) newText = "";
    if (text != newText) text = newText;
}

bool TextValue::SaveChannel(VekFileSaver& saver) {
    if (!Vek_Channel::SaveChannel(saver)) return false;
    saver.SaveTagString(kTextTag, text.c_str());
    return true;
}

bool TextValue::LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) {
    if (!Vek_Channel::LoadChannel(loader, group)) return false;
    if (loader.NextTag(kTextTag)) text = loader.ReadString(kMaxTextLength);
    return true;
}
