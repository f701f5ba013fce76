#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

// Colour schemes generated from one seed colour: tonal palettes in the HCT
// space (CAM16 hue and chroma, CIE L* tone), light and dark role sets.
namespace ColorScheme {

struct Hct {
    double hue;
    double chroma;
    double tone;
};

Hct hctFromArgb(std::uint32_t argb);
// The colour of that hue and tone with the chroma clipped to what sRGB can show.
std::uint32_t argbFromHct(double hue, double chroma, double tone);
double lstarFromArgb(std::uint32_t argb);

// Role name → colour (0xAARRGGBB): primary, onPrimary, primaryContainer,
// onPrimaryContainer, the same for secondary, tertiary and error, surface,
// onSurface, surfaceVariant, onSurfaceVariant, surfaceDim, surfaceBright,
// surfaceContainerLowest … surfaceContainerHighest, outline, outlineVariant,
// inverseSurface, onInverseSurface, inversePrimary, shadow, scrim.
QHash<QString, std::uint32_t> fromSeed(std::uint32_t seed, bool dark);

} // namespace ColorScheme
