#pragma once
// TextValue: the text value channel (TextChannel) of this library.
#include <string>
#include <vector>

#include "outside/text_channel.h"

class TextValue final : public TextChannel {
public:
    static constexpr const char* kTextTag = "TXTV";
    static constexpr int kTextLink = 0;
    static constexpr int kValuesLink = 1;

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

    // The values of the float channels on the "Values" list, in list order.
    std::vector<float> LinkedValues();

    std::string text;   // the channel's own text (the pattern while values are linked)
    std::string shown;  // what GetText returns
};
