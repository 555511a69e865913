#pragma once

#include <string>
#include <string_view>

#include "core/image.h"
#include "game/game_texture.h"
#include "game/preview_texture.h"

namespace fy {

// The engine size class of a PNG or TGA texture from its larger side:
// up to 44 -> 32, 45 to 127 -> 64, 128 and more -> 256.
int sideSizeClass(int largerSide);

// Whether the engine resamples the texture on load: a PNG or TGA of class 256.
bool needsEngineResample(const GameTexture& texture);

// The engine's power-of-two square (64 to 2048) for a large PNG or TGA: box
// averages in integer arithmetic, alpha-weighted for colour images.
fw::Image engineResample(const fw::Image& image, bool alphaWeighted);

// The edited image in the form in which the engine would load it.
PreviewTexture engineViewOfEdit(const fw::Image& edited, bool isRaw);

// The note shown when the game's file and the edited image differ in size
// class; empty when they agree or nothing is known of the game's file.
std::string engineSizeNote(std::string_view name, int gameSizeClass, int width, int height);

}  // namespace fy
