#pragma once
// A translator channel, named by type GUID in a file's "XLTF" wrapper: it replaces the loader's
// buffer with the translated bytes, which no longer begin with its wrapper.
#include "morvane/vek_channel.h"

class VekIntakor;

class FileTranslatorChannel : public Vek_Channel {
public:
    virtual void TranslateBuffer(VekIntakor* loader) = 0;
};
