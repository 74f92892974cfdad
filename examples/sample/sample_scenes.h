#pragma once
// The two groups of the sample project, built through the engine by a SceneBuilder.
#include "writer/scene_builder.h"

// Builds the start group into `group`: device, camera, lights, ground, primitives, physics,
// text, operators and input; `propsCall` names the public channel of the props group it draws.
bool BuildStartScene(SceneBuilder& b, const char* propsPool, const char* propsChannel, const char* propsFile);
// Builds the props group: a particle fountain whose reset follows a key, under a public renderer.
bool BuildPropsScene(SceneBuilder& b, const char* publicName);
