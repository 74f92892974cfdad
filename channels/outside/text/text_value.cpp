/*
 * TextValue keeps the channel's own text and a separate shown string. GetText rebuilds shown at
 * most once per frame, gated by CheckRenderCount. It first takes a linked text into the own text,
 * then, if float channels are linked, formats that text with their values. SetText and LoadChannel
 * set both strings at once.
 */
#include "text_value.h"

#include "morvane/tagged_file.h"
#include "outside/float_channel.h"
#include "outside/plain_value.h"
#include "text_format.h"

TextValue::TextValue() {
    SetChannelName("Text");
    SetChildCreationCount(0);
    SetChildCreateType(outside::ValueLink("Text", KRO_TEXT_CHANNEL_GUID), kTextLink);
    ChildCreation values = outside::ValueLink("Value", KRO_FLOAT_CHANNEL_GUID);
    values.linkNumber = -1;
    std::strncpy(values.label, "Values", sizeof values.label - 1);
    SetChildCreateType(values, kValuesLink);
}

std::vector<float> TextValue::LinkedValues() {
    std::vector<float> values;
    const int count = GetChildLinkPositionCount(kValuesLink);
    for (int i = 0; i < count; ++i) {
        Vek_Channel* child = GetChildFromLinkPosition(kValuesLink, i);
        // A child that is not a float channel is skipped, so later values move up. The next
        // placeholder then takes the next float channel's value.
        if (auto* value = ChannelOfType<Kro_FloatChannel>(child, KRO_FLOAT_CHANNEL_GUID)) values.push_back(value->GetFloat());
    }
    return values;
}

void TextValue::CallChannel() { GetText(); }

const char* TextValue::GetText() {
    if (CheckRenderCount()) {
        const char* linked = text.c_str();
        // Starts as the own text, which is stored back unchanged when ReadLinkedValue leaves this
        // pointer as it is.
        outside::ReadLinkedValue<TextChannel>(this, KRO_TEXT_CHANNEL_GUID, linked,
                                              [](TextChannel* child) { return child->GetText(); });
        // Stored before formatting, so a linked text becomes the pattern the values are put into.
        Store(linked);
        std::vector<float> values = LinkedValues();
        std::string now = values.empty() ? text : outside::FormatValues(text, values);
        // Assigned only on change, so the buffer behind shown.c_str() stays the same while the
        // shown text does.
        if (shown != now) shown = now;
    }
    return shown.c_str();
}

void TextValue::SetText(const char* newText) {
    Store(newText);
    shown = text;
    CheckRenderCount();  // the set text is this frame's: a linked one does not replace it now
}

void TextValue::Store(const char* newText) {
    // A null text counts as the empty text.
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
    // Without the tag, the text keeps what it held before. The shown text is reset to the plain
    // text, and formatting with values waits for the next frame's GetText.
    if (loader.NextTag(kTextTag)) text = loader.ReadString(kMaxTextLength);
    shown = text;
    return true;
}
