/*
 * Checks the conversions between ARGB and hue, chroma and tone, and the role colours built from a
 * seed. Colours are converted and measured again within tolerances, because eight-bit channels
 * round the result.
 */
#include "util/ColorScheme.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace ColorScheme;

TEST(ColorScheme, HctRoundTripsInGamutColours)
{
    for (std::uint32_t argb : {0xff22795au, 0xff6750a4u, 0xffff0000u, 0xff0000ffu, 0xff808080u, 0xfffafafau}) {
        const Hct hct = hctFromArgb(argb);
        const std::uint32_t back = argbFromHct(hct.hue, hct.chroma, hct.tone);
        // Alpha is left out. The casts to int keep a channel that came back larger from wrapping
        // round as unsigned: 0x22 is 34, so 33 to 35 pass.
        for (int shift : {16, 8, 0})
            EXPECT_LE(std::abs(int((argb >> shift) & 0xff) - int((back >> shift) & 0xff)), 1) << std::hex << argb;
    }
}

TEST(ColorScheme, ToneIsLstarAndChromaIsClippedToTheGamut)
{
    for (double tone : {10.0, 40.0, 90.0, 99.0}) {
        const std::uint32_t argb = argbFromHct(160.0, 200.0, tone);  // far more chroma than sRGB has
        EXPECT_NEAR(lstarFromArgb(argb), tone, 0.6) << tone;
        EXPECT_NEAR(hctFromArgb(argb).hue, 160.0, 4.0) << tone;
    }
    // At the two ends of the tone range hue and chroma no longer matter: the result is pure black
    // or white.
    EXPECT_EQ(argbFromHct(100.0, 50.0, 0.0), 0xff000000u);
    EXPECT_EQ(argbFromHct(100.0, 50.0, 100.0), 0xffffffffu);
}

TEST(ColorScheme, SeedSchemesKeepTheSeedHueAndTheRoleTones)
{
    const std::uint32_t seed = 0xff22795a;
    const double seedHue = hctFromArgb(seed).hue;
    const auto light = fromSeed(seed, false);
    const auto dark = fromSeed(seed, true);
    struct Case {
        const char *role;
        double lightTone, darkTone;
    } cases[] = {
        {"primary", 40, 80}, {"onPrimary", 100, 20}, {"primaryContainer", 90, 30},
        {"surface", 98, 6}, {"surfaceContainerHighest", 90, 22}, {"outline", 50, 60},
        {"error", 40, 80},
    };
    for (const auto &c : cases) {
        // Stops here on a missing role, since value() would then give a default colour and a
        // misleading tone.
        ASSERT_TRUE(light.contains(QLatin1String(c.role))) << c.role;
        EXPECT_NEAR(lstarFromArgb(light.value(QLatin1String(c.role))), c.lightTone, 0.8) << c.role;
        EXPECT_NEAR(lstarFromArgb(dark.value(QLatin1String(c.role))), c.darkTone, 0.8) << c.role;
    }
    EXPECT_NEAR(hctFromArgb(light.value(QStringLiteral("primary"))).hue, seedHue, 3.0);
    EXPECT_NEAR(hctFromArgb(light.value(QStringLiteral("primary"))).chroma, 36.0, 2.0);
    // fmod keeps the turned hue within the circle: 330 + 60 gives 30.
    EXPECT_NEAR(hctFromArgb(light.value(QStringLiteral("tertiary"))).hue, std::fmod(seedHue + 60.0, 360.0), 3.0);
}
