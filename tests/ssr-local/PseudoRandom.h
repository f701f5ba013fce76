#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Reproducible "random" bodies: byte i of the body for a seed depends only on
// (seed, i), so any part can be produced or checked on its own.
namespace pseudo {

inline std::uint64_t word(std::uint64_t seed, std::uint64_t index)
{
    std::uint64_t z = seed + (index + 1) * 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Writes bytes [offset, offset + n) of the body for seed into out.
inline void fill(std::uint64_t seed, std::uint64_t offset, std::uint8_t *out, std::size_t n)
{
    while (n > 0) {
        const std::uint64_t w = word(seed, offset / 8);
        const std::size_t at = static_cast<std::size_t>(offset % 8);
        const std::size_t take = n < 8 - at ? n : 8 - at;
        std::memcpy(out, reinterpret_cast<const std::uint8_t *>(&w) + at, take);
        out += take;
        offset += take;
        n -= take;
    }
}

} // namespace pseudo
