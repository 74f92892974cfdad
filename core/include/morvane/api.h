#pragma once
// Symbol export of the engine library: everything marked MORVANE_API is part of the channel
// development interface that channel libraries link against.
#define MORVANE_API __attribute__((visibility("default")))
