// random.h: a small seeded random generator for test generators, the same
// sequence on every platform and standard library (xoshiro256** seeded by
// splitmix64), with its own bounded draws and shuffle.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

inline uint64_t rnd_state[4];

inline uint64_t rnd_splitmix(uint64_t &x) {
    uint64_t z = (x += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

inline void rnd_seed(uint64_t seed) {
    for (uint64_t &s : rnd_state)
        s = rnd_splitmix(seed);
}

inline uint64_t rnd_rotl(uint64_t x, int k) {
    return (x << k) | (x >> (64 - k));
}

inline uint64_t rnd_next() {
    uint64_t *s = rnd_state;
    uint64_t result = rnd_rotl(s[1] * 5, 7) * 9;
    uint64_t t = s[1] << 17;
    s[2] ^= s[0];
    s[3] ^= s[1];
    s[1] ^= s[2];
    s[0] ^= s[3];
    s[2] ^= t;
    s[3] = rnd_rotl(s[3], 45);
    return result;
}

// Uniform in [0, bound) for bound >= 1, without modulo bias.
inline uint64_t rnd_below(uint64_t bound) {
    uint64_t limit = UINT64_MAX - UINT64_MAX % bound;
    uint64_t x;
    do
        x = rnd_next();
    while (x >= limit);
    return x % bound;
}

// Uniform in [lo, hi], lo <= hi, over the whole signed 64-bit range.
inline int64_t rnd_int(int64_t lo, int64_t hi) {
    uint64_t span = (uint64_t)hi - (uint64_t)lo;
    uint64_t offset = span == UINT64_MAX ? rnd_next() : rnd_below(span + 1);
    return (int64_t)((uint64_t)lo + offset);
}

template <class T>
inline void rnd_shuffle(std::vector<T> &items) {
    for (size_t i = items.size(); i > 1; i--)
        std::swap(items[i - 1], items[rnd_below(i)]);
}
