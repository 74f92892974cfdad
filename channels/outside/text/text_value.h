#pragma once
// TextValue: the text value channel (TextChannel) of this library.
#include <string>

#include "outside/text_channel.h"

class TextValue final : public TextChannel {
public:
    static constexpr const char* kTextTag = "TXTV";

    TextValue();

    // Reads the text and drops it (a linked text is taken once per frame).
    void CallChannel() override;
    bool SaveChannel(VekFileSaver& saver) override;
    bool LoadChannel(VekIntakor& loader, Vek_ChannelGroup* group) override;
    const char* GetText() override;
    void SetText(const char* newText) override;

private:
    // Replaces the text only when it differs, so the buffer stays while the text does.
    void Store(const char* newText);

    std::string text;
};
