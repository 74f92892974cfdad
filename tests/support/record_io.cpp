/*
 * Turns a channel's base record into bytes, and loads crafted bytes back through the channel
 * followed by an empty NEXT tag block, so a test learns whether the load consumed exactly its
 * record.
 */
#include "record_io.h"

#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"

std::vector<uint8_t> BaseRecordBytes(EngineInterface* engine, Vek_Channel* channel) {
    VekFileSaver saver(engine);
    saver.OpenMemory();
    // The qualified call skips any override, so only the base class's part of the record is
    // written.
    channel->Vek_Channel::SaveChannel(saver);
    std::vector<uint8_t> bytes(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    return bytes;
}

bool LoadRecordBytes(EngineInterface* engine, Vek_Channel* into, Vek_ChannelGroup* group,
                     const std::vector<uint8_t>& bytes, bool* readToEnd) {
    VekFileSaver saver(engine);
    saver.OpenMemory();
    saver.SaveDataToFile(bytes.data(), static_cast<unsigned long>(bytes.size()));
    saver.SaveTagBlock("NEXT", nullptr, 0);
    std::vector<char> all(saver.GetBuffer(), saver.GetBuffer() + saver.GetBufferSize());
    saver.CloseMemory();
    VekIntakor loader(engine);
    loader.SetBuffer(all.data(), static_cast<int>(all.size()), true);
    bool loaded = into->LoadChannel(loader, group);
    // Finding NEXT here means the channel read neither too little nor past its own record.
    bool atMarker = loader.NextTag("NEXT");
    if (readToEnd) *readToEnd = atMarker;
    return loaded;
}
