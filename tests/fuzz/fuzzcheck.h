#pragma once

#include <cstdio>
#include <cstdlib>

// A property that failed: say which, then abort so libFuzzer keeps the input.
#define FUZZ_CHECK(cond)                                                              \
    do {                                                                              \
        if (!(cond)) {                                                                \
            std::fprintf(stderr, "property failed: %s (%s:%d)\n", #cond, __FILE__,   \
                         __LINE__);                                                   \
            std::abort();                                                             \
        }                                                                             \
    } while (0)

// A deterministic stream of small numbers drawn from the input itself, so a
// saved input replays the same way.
class FuzzRandom
{
public:
    explicit FuzzRandom(const unsigned char *data, size_t size)
    {
        for (size_t i = 0; i < size; ++i)
            state = (state ^ data[i]) * 1099511628211ull;
    }
    unsigned next(unsigned bound)
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return bound ? unsigned(state % bound) : 0;
    }

private:
    unsigned long long state = 1469598103934665603ull;
};
