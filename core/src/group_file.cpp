// The channel-group file: "VEKG", the channel table with one record per slot, then the start
// channel, the parameter interfaces, the pool name and the group GUID.
#include <algorithm>
#include <cstring>
#include <vector>

#include "engine.h"
#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "morvane/tagged_file.h"
#include "morvane/vek_channel.h"
#include "win32/file_handle.h"

namespace {
// Slot indices a file may use beyond its own slot count.
constexpr int kSlotSlack = 4096;

// The line that ends a load failure's report: the file the group was read from.
void ReportLoaderFile(EngineInterface* engine, Vek_String* fileName) {
    if (engine) engine->showErrorMessage("Loader file : ", ReportPath(fileName->GetString()));
}

void ReportChannelNotLoaded(EngineInterface* engine, const GUID& type, Vek_String* fileName) {
    if (!engine) return;
    engine->showErrorMessage("Vek_ChannelGroup::LoadChannelGroup: Couldn't load channel");
    engine->showErrorMessage(type);
    ReportLoaderFile(engine, fileName);
}
}  // namespace

bool Vek_ChannelGroup::SaveChannelGroup(const char* file) {
    VekFileSaver saver(engine);
    if (!file || !saver.OpenSaveFile(file, false)) {
        if (engine)
            engine->showErrorMessage("Couldn't create channel group file: ", ReportPath(file, saver.GetWriteFailure()));
        return false;
    }
    fileName->SetString(file);
    saver.SaveTag("VEKG");
    saver.SaveTagInt("CHCO", channels.GetItemCount());
    for (int i = 0; i < channels.GetItemCount(); ++i) {
        // The records of the channels a few places on are fetched while this one is written:
        // a group's channels lie all over the heap, and waiting for each in turn was most of a save.
        Vek_Channel* const ahead[4] = {static_cast<Vek_Channel*>(channels.GetItem(i + 16)),
                                       static_cast<Vek_Channel*>(channels.GetItem(i + 12)),
                                       static_cast<Vek_Channel*>(channels.GetItem(i + 8)),
                                       static_cast<Vek_Channel*>(channels.GetItem(i + 4))};
        channelInternal.PrefetchRecords(ahead);
        auto* channel = static_cast<Vek_Channel*>(channels.GetItem(i));
        if (!channel) {
            saver.SaveTagInt("CHIX", -1);
            continue;
        }
        saver.SaveTagInt("CHIX", channel->GetChannelIDIndexNr());
        saver.SaveTagGuid("CHID", channel->GetChannelType().type);
        channel->SaveChannel(saver);
    }
    saver.SaveTagInt("CHSC", startChannel);
    int m = parameterInterfaces.GetItemCount();
    saver.SaveTagInt("CGIC", m);
    std::vector<uint8_t> block(static_cast<size_t>(m) * records::kParameterInterfaceInfoSize);
    for (int i = 0; i < m; ++i) {
        auto* info = static_cast<ParameterInterfaceInfo*>(parameterInterfaces.GetItem(i));
        records::PackParameterInterfaceInfo(info ? *info : ParameterInterfaceInfo(),
                                            block.data() + static_cast<size_t>(i) * records::kParameterInterfaceInfoSize);
    }
    saver.SaveTagBlock("CGII", block.data(), static_cast<unsigned long>(block.size()));
    saver.SaveTagString("CINA", poolName->GetString() ? poolName->GetString() : "No Name Instance");
    saver.SaveTagGuid("CGGG", uniqueGuid);
    saver.CloseSaveFile();
    if (saver.GetIfWriteFailed()) {
        if (engine)
            engine->showErrorMessage("Couldn't write channel group file: ", ReportPath(file, saver.GetWriteFailure()));
        return false;
    }
    return true;
}

bool Vek_ChannelGroup::LoadChannelGroupFromFile(const char* file, bool takePoolName) {
    if (!file) return false;
    VekIntakor loader(engine);
    if (!loader.LoadFile(file)) {
        // The loader tells nothing of why: the file is looked at for the cause.
        if (engine)
            engine->showErrorMessage("Vek_ChannelGroup::LoadChannelGroupFromFile error loading file : ",
                                     ReportPath(file, win32::ReadProblem(file)));
        return false;
    }
    fileName->SetString(file);
    return LoadChannelGroup(loader, takePoolName);
}

bool Vek_ChannelGroup::LoadChannelGroupFromBuffer(const char* file, int size, char* buffer, bool takePoolName) {
    if (!file) return false;
    VekIntakor loader(engine);
    loader.SetBuffer(buffer, size, false);
    fileName->SetString(file);
    return LoadChannelGroup(loader, takePoolName);
}

bool Vek_ChannelGroup::LoadChannelGroup(VekIntakor& loader, bool takePoolName) {
    Release();
    if (engine && engine->ext) engine->ext->TranslateFile(&loader);
    if (!loader.NextTag("VEKG")) {
        if (engine) {
            engine->showErrorMessage("Vek_ChannelGroup::LoadChannelGroup: Unknown format channel group");
            engine->showErrorMessage(loader.GetBufferSize());
            ReportLoaderFile(engine, fileName);
        }
        return false;
    }
    if (loader.NextTag("ENVR")) loader.SkipBlock();
    int32_t slots = 0;
    // A count cut off by the end of the file is no count (it would read as an empty group).
    if (!loader.ReadTagInt("CHCO", &slots) || loader.GetIfReadError()) {
        if (engine) {
            engine->showErrorMessage("Vek_ChannelGroup::LoadChannelGroup: No itemcount");
            ReportLoaderFile(engine, fileName);
        }
        return false;
    }
    if (slots < 0 || slots > kMaxSlots) {
        if (engine) engine->showErrorMessage("Vek_ChannelGroup::LoadChannelGroup: Bad itemcount", static_cast<int>(slots));
        return false;
    }
    if (!ReadSlots(loader, slots)) return false;
    ReadTrailer(loader, takePoolName);
    // A file may end before the closing records (they are optional), but not inside one.
    if (loader.GetIfReadError()) {
        if (engine) {
            engine->showErrorMessage("Vek_ChannelGroup::LoadChannelGroup: The file ends inside the group's closing records");
            ReportLoaderFile(engine, fileName);
        }
        return false;
    }
    DropPendingRequests();
    return true;
}

bool Vek_ChannelGroup::ReadSlots(VekIntakor& loader, int slots) {
    GUID lastType = GUID_NULL;
    int maxIndex = std::min(kMaxSlots, std::max(slots, kSlotSlack));
    for (int i = 0; i < slots; ++i) {
        int32_t x = 0;
        if (!loader.ReadTagInt("CHIX", &x)) {
            if (engine) {
                engine->showErrorMessage("Vek_ChannelGroup::LoadChannelGroup: Couldn't find channel index header");
                engine->showErrorMessage(lastType);
                ReportLoaderFile(engine, fileName);
            }
            return false;
        }
        // An index cut off by the end of the file is no index.
        if (loader.GetIfReadError()) {
            ReportChannelNotLoaded(engine, lastType, fileName);
            return false;
        }
        if (x == -1) {
            if (i >= channels.GetItemCount()) channels.SetItem(nullptr, i);
            continue;
        }
        ChannelType type;
        type.type = lastType;
        loader.ReadTagGuid("CHID", &type.type);
        lastType = type.type;
        if (loader.NextTag("CHNM")) loader.ReadText(type.name, sizeof type.name);
        int32_t channelVersion;
        if (loader.ReadTagInt("CHVE", &channelVersion)) type.channelVersion = channelVersion;
        loader.ReadTagGuid("CHBG", &type.baseType);
        if (loader.GetIfReadError()) {
            ReportChannelNotLoaded(engine, type.type, fileName);
            return false;
        }

        // The index comes from the file: it must name a free slot within reach.
        if (x < 0 || x >= maxIndex || channels.GetItem(x)) {
            if (engine) {
                engine->showErrorMessage("Vek_ChannelGroup::LoadChannelGroup: Bad channel index", static_cast<int>(x));
                ReportLoaderFile(engine, fileName);
            }
            return false;
        }
        Vek_Channel* channel = engine ? engine->InitChannelFromType(type, nullptr, false) : nullptr;
        if (!channel) {
            if (engine) {
                engine->showErrorMessage("Vek_ChannelGroup::LoadChannelGroup: Couldn't find channel DLL!");
                engine->showErrorMessage(type.type);
            }
            return false;
        }
        channelInternal.SetChannelIDIndexNr(channel, x);
        channelInternal.SetChannelGroup(channel, this);
        channels.SetItem(channel, x);
        if (engine && engine->engine) engine->engine->NoteGroupChange(this);
        if (channels.GetItem(x) != channel) {
            delete channel;
            return false;
        }
        // A record the channel read to the end but that was cut off on the way is not loaded:
        // its missing part would silently read as defaults.
        if (!channel->LoadChannel(loader, this) || loader.GetIfReadError()) {
            ReportChannelNotLoaded(engine, type.type, fileName);
            return false;
        }
        CheckRequestListForIndex(x);
    }
    return true;
}

void Vek_ChannelGroup::ReadTrailer(VekIntakor& loader, bool takePoolName) {
    int32_t start;
    if (loader.ReadTagInt("CHSC", &start)) startChannel = start;
    int32_t m = 0;
    loader.ReadTagInt("CGIC", &m);
    if (loader.NextTag("CGII")) {
        unsigned long size = std::min(loader.GetSizeDataBlock(false), loader.GetRemainingSize());
        std::vector<uint8_t> block(size);
        loader.ReadBlock(block.data(), block.size());
        size_t count = std::min<size_t>(m > 0 ? static_cast<size_t>(m) : 0, size / records::kParameterInterfaceInfoSize);
        for (size_t i = 0; i < count; ++i)
            SetParameterInfo(records::UnpackParameterInterfaceInfo(block.data() + i * records::kParameterInterfaceInfoSize),
                             static_cast<int>(i));
    }
    if (loader.NextTag("CINA")) {
        std::string pool = loader.ReadString(Vek_String::kMaxLength);
        if (takePoolName) {
            poolName->SetString(pool.c_str());
            poolNr = 1 + (engine ? engine->GetHighInstance(pool.c_str()) : -1);
        }
    }
    loader.ReadTagGuid("CGGG", &uniqueGuid);
}
