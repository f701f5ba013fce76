/*
 * Builds a full table of interface colours from one seed colour. A colour is described by hue and
 * chroma from the CAM16 appearance model and by tone, which is CIE L*. hctFromArgb() goes from
 * ARGB through linear RGB and XYZ to these three numbers; argbFromHct() goes back by searching for
 * the lightness that gives the wanted luminance, then lowering chroma until the colour fits sRGB.
 * fromSeed() takes just the hue from the seed and asks argbFromHct() for each role at a fixed
 * chroma and tone. Linear RGB and XYZ values run on a scale of 0 to 100, not 0 to 1.
 */
#include "util/ColorScheme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace ColorScheme {
namespace {

using Vec3 = std::array<double, 3>;

constexpr double kPi = std::numbers::pi;

double sanitizeDegrees(double degrees)
{
    // fmod keeps the sign of its input, so negative angles need the extra turn: -30 becomes 330,
    // while 725 becomes 5.
    degrees = std::fmod(degrees, 360.0);
    return degrees < 0 ? degrees + 360.0 : degrees;
}

double linearized(int channel)
{
    const double v = channel / 255.0;
    // The sRGB curve is a straight line near black and a power above it. Channel 10 (0.0392) still
    // takes the line and gives about 0.30; channel 11 (0.0431) takes the power.
    return (v <= 0.040449936 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4)) * 100.0;
}

int delinearized(double linear)
{
    const double v = linear / 100.0;
    const double d = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
    // The clamp absorbs the slight overshoot that inGamut() lets through. Negative input takes the
    // straight branch above, so pow never sees a negative base.
    return std::clamp(int(std::lround(d * 255.0)), 0, 255);
}

double labF(double t)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    return t > e ? std::cbrt(t) : (kappa * t + 16) / 116;
}

double labInvF(double ft)
{
    constexpr double e = 216.0 / 24389.0;
    constexpr double kappa = 24389.0 / 27.0;
    // The cube is compared with the same threshold labF() applies to t, so both functions switch
    // branches at the same point and stay inverses.
    const double ft3 = ft * ft * ft;
    return ft3 > e ? ft3 : (116 * ft - 16) / kappa;
}

double yFromLstar(double lstar)
{
    // L* 50 gives (66 / 116)^3, a luminance of about 18.4 and not 50, because L* follows perceived
    // lightness.
    return 100.0 * labInvF((lstar + 16.0) / 116.0);
}

double lstarFromY(double y)
{
    return 116.0 * labF(y / 100.0) - 16.0;
}

Vec3 xyzFromArgb(std::uint32_t argb)
{
    // The alpha byte is ignored. The weights of the middle row add up to 1, so white has luminance
    // 100.
    const double r = linearized(int((argb >> 16) & 0xff));
    const double g = linearized(int((argb >> 8) & 0xff));
    const double b = linearized(int(argb & 0xff));
    return {0.41233895 * r + 0.35762064 * g + 0.18051042 * b,
            0.2126 * r + 0.7152 * g + 0.0722 * b,
            0.01932141 * r + 0.11916382 * g + 0.95034478 * b};
}

Vec3 linearRgbFromXyz(const Vec3 &xyz)
{
    const auto [x, y, z] = xyz;
    // Colours outside sRGB come out below 0 or above 100. They must stay unclamped here, because
    // inGamut() detects them by exactly that.
    return {3.2413774792388685 * x - 1.5376652402851851 * y - 0.49885366846268053 * z,
            -0.9691452513005321 * x + 1.8758853451067872 * y + 0.04156585616912061 * z,
            0.05562093689691305 * x - 0.20395524564742123 * y + 1.0571799111220335 * z};
}

std::uint32_t argbFromLinearRgb(const Vec3 &rgb)
{
    return 0xff000000u | (std::uint32_t(delinearized(rgb[0])) << 16) | (std::uint32_t(delinearized(rgb[1])) << 8)
        | std::uint32_t(delinearized(rgb[2]));
}

// CAM16 viewing conditions of a standard sRGB display: D65 white, an adapting
// luminance of a mid-grey at 200 lux, average surround.
struct Viewing {
    // camFromXyz() and xyzFromCam() must use the same values, or one no longer undoes the other.
    double n, aw, nbb, ncb, c, nc, fl, fLRoot, z;
    Vec3 rgbD;

    Viewing()
    {
        const Vec3 white{95.047, 100.0, 108.883};
        const double adaptingLuminance = 200.0 / kPi * yFromLstar(50.0) / 100.0;
        const double surround = 2.0;
        const double rW = white[0] * 0.401288 + white[1] * 0.650173 + white[2] * -0.051461;
        const double gW = white[0] * -0.250268 + white[1] * 1.204414 + white[2] * 0.045854;
        const double bW = white[0] * -0.002079 + white[1] * 0.048952 + white[2] * 0.953127;
        const double f = 0.8 + surround / 10.0;
        // A surround of 2 makes f equal to 1, so the first branch applies and c becomes 0.69.
        c = f >= 0.9 ? 0.59 + (0.69 - 0.59) * ((f - 0.9) * 10.0) : 0.525 + (0.59 - 0.525) * ((f - 0.8) * 10.0);
        double d = f * (1.0 - (1.0 / 3.6) * std::exp((-adaptingLuminance - 42.0) / 92.0));
        d = std::clamp(d, 0.0, 1.0);
        nc = f;
        // These gains adapt each channel towards the white point. At d = 1 they would scale white
        // to exactly 100 in each; here d is about 0.85, so adaptation is partial.
        rgbD = {d * (100.0 / rW) + 1.0 - d, d * (100.0 / gW) + 1.0 - d, d * (100.0 / bW) + 1.0 - d};
        const double k = 1.0 / (5.0 * adaptingLuminance + 1.0);
        const double k4 = k * k * k * k;
        const double k4F = 1.0 - k4;
        fl = k4 * adaptingLuminance + 0.1 * k4F * k4F * std::cbrt(5.0 * adaptingLuminance);
        n = yFromLstar(50.0) / white[1];
        z = 1.48 + std::sqrt(n);
        nbb = 0.725 / std::pow(n, 0.2);
        ncb = nbb;
        const Vec3 w{rW, gW, bW};
        Vec3 rgbA;
        for (int i = 0; i < 3; ++i) {
            const double factor = std::pow(fl * rgbD[i] * w[i] / 100.0, 0.42);
            rgbA[i] = 400.0 * factor / (factor + 27.13);
        }
        // The same weighted sum as p2 in camFromXyz(), times nbb, so a colour equal to the white
        // point gets lightness 100.
        aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * nbb;
        fLRoot = std::pow(fl, 0.25);
    }
};

const Viewing &viewing()
{
    // Built on the first call and shared afterwards; C++ guarantees a single initialization even
    // with several threads.
    static const Viewing v;
    return v;
}

struct Cam {
    double hue, chroma, j;
};

Cam camFromXyz(const Vec3 &xyz)
{
    const Viewing &vc = viewing();
    const auto [x, y, z] = xyz;
    const double rC = 0.401288 * x + 0.650173 * y - 0.051461 * z;
    const double gC = -0.250268 * x + 1.204414 * y + 0.045854 * z;
    const double bC = -0.002079 * x + 0.048952 * y + 0.953127 * z;
    const Vec3 d{vc.rgbD[0] * rC, vc.rgbD[1] * gC, vc.rgbD[2] * bC};
    Vec3 a;
    for (int i = 0; i < 3; ++i) {
        const double af = std::pow(vc.fl * std::abs(d[i]) / 100.0, 0.42);
        // The power is taken of the magnitude and the sign put back afterwards, because a negative
        // base with a fractional exponent gives NaN.
        a[i] = std::copysign(1.0, d[i]) * 400.0 * af / (af + 27.13);
    }
    const double ca = (11.0 * a[0] - 12.0 * a[1] + a[2]) / 11.0;
    const double cb = (a[0] + a[1] - 2.0 * a[2]) / 9.0;
    const double u = (20.0 * a[0] + 20.0 * a[1] + 21.0 * a[2]) / 20.0;
    const double p2 = (40.0 * a[0] + 20.0 * a[1] + a[2]) / 20.0;
    // ca and cb are the red-green and yellow-blue axes, and their angle is the hue. For black both
    // are 0, which yields hue 0.
    const double hue = sanitizeDegrees(std::atan2(cb, ca) * 180.0 / kPi);
    const double ac = p2 * vc.nbb;
    const double j = 100.0 * std::pow(ac / vc.aw, vc.c * vc.z);
    // The added full turn leaves the cosine below unchanged, which is why xyzFromCam() can do
    // without it.
    const double huePrime = hue < 20.14 ? hue + 360 : hue;
    const double eHue = 0.25 * (std::cos(huePrime * kPi / 180.0 + 2.0) + 3.8);
    const double p1 = 50000.0 / 13.0 * eHue * vc.nc * vc.ncb;
    // The 0.305 keeps the divisor above zero for black, where u is 0.
    const double t = p1 * std::hypot(ca, cb) / (u + 0.305);
    const double alpha = std::pow(1.64 - std::pow(0.29, vc.n), 0.73) * std::pow(t, 0.9);
    return {hue, alpha * std::sqrt(j / 100.0), j};
}

Vec3 xyzFromCam(double j, double chroma, double hue)
{
    const Viewing &vc = viewing();
    // Zero chroma or lightness would otherwise divide zero by zero or divide by zero. With alpha
    // 0, a and b vanish and the three channel responses are equal.
    const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
    const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
    const double hRad = hue * kPi / 180.0;
    const double eHue = 0.25 * (std::cos(hRad + 2.0) + 3.8);
    const double ac = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
    const double p1 = eHue * (50000.0 / 13.0) * vc.nc * vc.ncb;
    const double p2 = ac / vc.nbb;
    const double hSin = std::sin(hRad);
    const double hCos = std::cos(hRad);
    // Solves the forward formula for t to get the length of the (a, b) vector, whose direction the
    // hue already gives.
    const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hCos + 108.0 * t * hSin);
    const double a = gamma * hCos;
    const double b = gamma * hSin;
    const Vec3 rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                    (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                    (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
    Vec3 f;
    for (int i = 0; i < 3; ++i) {
        // Inverts the compression x / (x + 27.13). A response beyond 400 makes the quotient
        // negative, and max() turns it into 0 before the fractional power.
        const double base = std::max(0.0, 27.13 * std::abs(rgbA[i]) / (400.0 - std::abs(rgbA[i])));
        f[i] = std::copysign(1.0, rgbA[i]) * (100.0 / vc.fl) * std::pow(base, 1.0 / 0.42) / vc.rgbD[i];
    }
    return {1.86206786 * f[0] - 1.01125463 * f[1] + 0.14918677 * f[2],
            0.38752654 * f[0] + 0.62144744 * f[1] - 0.00897398 * f[2],
            -0.01584150 * f[0] - 0.03412294 * f[1] + 1.04996444 * f[2]};
}

// The CAM16 lightness J whose colour (at this hue and chroma) has luminance y.
Vec3 xyzAtLuminance(double hue, double chroma, double y)
{
    // Halves the range of J 40 times, down to about 1e-10, and returns the XYZ of the last
    // midpoint, not J itself. This relies on luminance rising with J.
    double lo = 0.0;
    double hi = 100.0;
    Vec3 xyz{};
    for (int i = 0; i < 40; ++i) {
        const double j = (lo + hi) / 2.0;
        xyz = xyzFromCam(j, chroma, hue);
        if (xyz[1] < y)
            lo = j;
        else
            hi = j;
    }
    return xyz;
}

bool inGamut(const Vec3 &rgb)
{
    // Small rounding errors at the edge of the gamut must not count as outside, or argbFromHct()
    // would reduce chroma needlessly.
    constexpr double eps = 0.01;
    return std::all_of(rgb.begin(), rgb.end(), [](double v) { return v >= -eps && v <= 100.0 + eps; });
}

std::uint32_t tone(double hue, double chroma, double t)
{
    return argbFromHct(hue, chroma, t);
}

} // namespace

double lstarFromArgb(std::uint32_t argb)
{
    return lstarFromY(xyzFromArgb(argb)[1]);
}

Hct hctFromArgb(std::uint32_t argb)
{
    const Vec3 xyz = xyzFromArgb(argb);
    const Cam cam = camFromXyz(xyz);
    // The tone is L* from the luminance, not the CAM16 lightness, since argbFromHct() expects L*.
    return {cam.hue, cam.chroma, lstarFromY(xyz[1])};
}

std::uint32_t argbFromHct(double hue, double chroma, double t)
{
    // At both ends of the scale the result is pure black or white, whatever the hue and chroma, so
    // the search is skipped.
    if (t <= 0.0001)
        return 0xff000000u;
    if (t >= 99.9999)
        return 0xffffffffu;
    hue = sanitizeDegrees(hue);
    const double y = yFromLstar(t);
    Vec3 rgb = linearRgbFromXyz(xyzAtLuminance(hue, chroma, y));
    if (chroma <= 0.0 || inGamut(rgb))
        return argbFromLinearRgb(rgb);
    // Keep hue and tone; give up as little chroma as the gamut demands.
    double lo = 0.0;
    double hi = chroma;
    // The grey of the same tone is the starting result, in case no tried chroma fits.
    Vec3 best = linearRgbFromXyz(xyzAtLuminance(hue, 0.0, y));
    for (int i = 0; i < 24; ++i) {
        const double c = (lo + hi) / 2.0;
        const Vec3 candidate = linearRgbFromXyz(xyzAtLuminance(hue, c, y));
        // lo holds the highest chroma found to fit and hi the lowest found not to. From chroma 84,
        // 24 halvings leave a gap of about 0.000005.
        if (inGamut(candidate)) {
            lo = c;
            best = candidate;
        } else {
            hi = c;
        }
    }
    return argbFromLinearRgb(best);
}

QHash<QString, std::uint32_t> fromSeed(std::uint32_t seed, bool dark)
{
    const Hct source = hctFromArgb(seed);
    const double h = source.hue;
    struct Palette {
        double hue, chroma;
        std::uint32_t operator()(double t) const { return tone(hue, chroma, t); }
    };
    // Chroma is fixed per palette, so a pale and a vivid seed of equal hue give the same scheme.
    const Palette p{h, 36.0};
    const Palette s{h, 16.0};
    // The turn can pass 360: hue 330 becomes 390 and wraps to 30.
    const Palette t{sanitizeDegrees(h + 60.0), 24.0};
    const Palette n{h, 6.0};
    const Palette nv{h, 8.0};
    // The error hue does not depend on the seed.
    const Palette e{25.0, 84.0};

    QHash<QString, std::uint32_t> r;
    // From "primary" this makes primary, onPrimary, primaryContainer and onPrimaryContainer. The
    // name must not be empty, since its first letter is replaced. Contrast follows from the tones
    // alone: tone 40 has luminance 11.25, so against white the ratio is (100 + 5) / (11.25 + 5),
    // about 6.5, for whatever hue.
    auto accent = [&](const QString &name, const Palette &pal) {
        QString cap = name;
        cap[0] = cap[0].toUpper();
        r.insert(name, pal(dark ? 80 : 40));
        r.insert(QStringLiteral("on") + cap, pal(dark ? 20 : 100));
        r.insert(name + QStringLiteral("Container"), pal(dark ? 30 : 90));
        r.insert(QStringLiteral("on") + cap + QStringLiteral("Container"), pal(dark ? 90 : 10));
    };
    accent(QStringLiteral("primary"), p);
    accent(QStringLiteral("secondary"), s);
    accent(QStringLiteral("tertiary"), t);
    accent(QStringLiteral("error"), e);

    r.insert(QStringLiteral("surface"), n(dark ? 6 : 98));
    r.insert(QStringLiteral("background"), n(dark ? 6 : 98));
    r.insert(QStringLiteral("onSurface"), n(dark ? 90 : 10));
    r.insert(QStringLiteral("onBackground"), n(dark ? 90 : 10));
    r.insert(QStringLiteral("surfaceVariant"), nv(dark ? 30 : 90));
    r.insert(QStringLiteral("onSurfaceVariant"), nv(dark ? 80 : 30));
    r.insert(QStringLiteral("surfaceDim"), n(dark ? 6 : 87));
    r.insert(QStringLiteral("surfaceBright"), n(dark ? 24 : 98));
    // From Lowest to Highest the tones fall from 100 to 90 in the light scheme but rise from 4 to
    // 22 in the dark one.
    r.insert(QStringLiteral("surfaceContainerLowest"), n(dark ? 4 : 100));
    r.insert(QStringLiteral("surfaceContainerLow"), n(dark ? 10 : 96));
    r.insert(QStringLiteral("surfaceContainer"), n(dark ? 12 : 94));
    r.insert(QStringLiteral("surfaceContainerHigh"), n(dark ? 17 : 92));
    r.insert(QStringLiteral("surfaceContainerHighest"), n(dark ? 22 : 90));
    r.insert(QStringLiteral("outline"), nv(dark ? 60 : 50));
    r.insert(QStringLiteral("outlineVariant"), nv(dark ? 30 : 80));
    r.insert(QStringLiteral("inverseSurface"), n(dark ? 90 : 20));
    r.insert(QStringLiteral("onInverseSurface"), n(dark ? 20 : 95));
    // Uses the tone that primary has in the opposite scheme.
    r.insert(QStringLiteral("inversePrimary"), p(dark ? 40 : 80));
    r.insert(QStringLiteral("shadow"), 0xff000000u);
    r.insert(QStringLiteral("scrim"), 0xff000000u);
    return r;
}

} // namespace ColorScheme
