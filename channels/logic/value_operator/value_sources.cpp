// The value operator's operations on a file and on a public-call link.
#include "logic/value_operator.h"
#include "morvane/channel_group.h"
#include "morvane/channel_internal.h"
#include "morvane/engine_interface.h"
#include "morvane/file_path_find.h"
#include "outside/text_channel.h"
#include "win32/file_handle.h"
#include "win32/paths.h"

// A file that cannot be opened gives 0.0. Because no sharing mode is requested, this includes a
// file that another process holds open.
float Kro_ValueOperator::FileSize() {
    auto* name = static_cast<TextChannel*>(GetChildFromLinkGuid(KRO_TEXT_CHANNEL_GUID, 0));
    const char* path = name ? name->GetText() : nullptr;
    if (!path) return 0.0f;
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return 0.0f;
    // Only the low 32 bits of the size are requested. Converting to float rounds sizes above 2^24.
    DWORD size = GetFileSize(file, nullptr);
    CloseHandle(file);
    return static_cast<float>(size);
}

float Kro_ValueOperator::PublishedValue() {
    // Only the first internal child is examined, and it must be a public-call link. Otherwise the
    // result is 0.0.
    Vek_Channel* link = channelInternal.GetInternalChild(this, 0);
    if (!link || link->GetChannelInterfaceType() != KRO_PUBLICCALL || !engine) return 0.0f;
    PublicCallInfo info = channelInternal.GetPublicCallInfo(link);
    FilePathFind paths;
    // The link's group file name is resolved with this channel's own group file as the source
    // path, when that file exists.
    if (Vek_ChannelGroup* group = GetChannelGroup())
        if (const char* file = group->GetChannelGroupFileName()) paths.SetSourcePath(file);
    const char* groupFile = paths.GetCompleteFilePath(info.groupFile);
    // The engine's unique float channel for that group file supplies the value. If there is none,
    // the result is 0.0.
    auto* published = static_cast<Kro_FloatChannel*>(engine->GetUniqueChannel(KRO_FLOAT_CHANNEL_GUID, groupFile));
    return published ? published->GetFloat() : 0.0f;
}
