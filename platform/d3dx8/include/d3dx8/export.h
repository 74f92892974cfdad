#pragma once
// Symbol visibility of the D3DX library's functions.
#define D3DX8_API __attribute__((visibility("default")))
