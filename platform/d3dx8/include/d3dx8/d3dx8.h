#pragma once
// The D3DX library: math, meshes and shape builders.
#include "d3dx8/d3dx8math.h"
#include "d3dx8/mesh.h"
#include "d3dx8/shapes.h"
