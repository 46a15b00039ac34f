// The cipher's loops. The build targets the baseline of the processor family
// (SSE2 on x86-64); the AVX2 and SSE4.1 loops are compiled for those sets
// function by function and run only where the processor has them.
#include "cipher_kernels.h"

#if defined(__x86_64__)
#include <immintrin.h>
#define KESTRALIN_X86_KERNELS 1
#endif

namespace kestralin::kernels {

namespace {

inline uint8_t arithmeticByte(uint8_t x, ArithmeticForm form) {
    return static_cast<uint8_t>((x + form.base + (x >= form.threshold ? 1 : 0)) & form.mask);
}

}  // namespace

bool runs(CipherKernel kernel) {
    switch (kernel) {
    case CipherKernel::Scalar:
        return true;
#if KESTRALIN_X86_KERNELS
    case CipherKernel::Sse2:
        return true;
    case CipherKernel::Avx2:
        // Also false where the system does not keep the vector registers.
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#endif
    default:
        return false;
    }
}

// In fixed-size chunks, which the compiler vectorises at -O2 for processor
// families without a kernel of their own.
void arithmeticScalar(uint8_t* bytes, size_t count, ArithmeticForm form) {
    constexpr size_t kChunk = 64;
    size_t i = 0;
    for (; i + kChunk <= count; i += kChunk) {
        uint8_t* chunk = bytes + i;
        for (size_t j = 0; j < kChunk; ++j) chunk[j] = arithmeticByte(chunk[j], form);
    }
    for (; i < count; ++i) bytes[i] = arithmeticByte(bytes[i], form);
}

void runsScalar(uint8_t* bytes, size_t count, const RunForm& runs) {
    for (size_t i = 0; i < count; ++i) {
        const uint8_t x = bytes[i];
        size_t j = 0;
        while (j + 1 < runs.count && x >= runs.start[j + 1]) ++j;
        bytes[i] = static_cast<uint8_t>((x + runs.base[j]) & runs.mask[j]);
    }
}

void tableScalar(uint8_t* bytes, size_t count, const uint8_t* table) {
    for (size_t i = 0; i < count; ++i) bytes[i] = table[bytes[i]];
}

#if KESTRALIN_X86_KERNELS

// The wrap test as one compare: x >= threshold exactly where the unsigned
// maximum of the two is x itself.
void arithmeticSse2(uint8_t* bytes, size_t count, ArithmeticForm form) {
    const __m128i threshold = _mm_set1_epi8(static_cast<char>(form.threshold));
    const __m128i base = _mm_set1_epi8(static_cast<char>(form.base));
    const __m128i mask = _mm_set1_epi8(static_cast<char>(form.mask));
    auto one = [&](__m128i x) {
        const __m128i wraps = _mm_cmpeq_epi8(_mm_max_epu8(x, threshold), x);  // all ones: add one more
        return _mm_and_si128(_mm_sub_epi8(_mm_add_epi8(x, base), wraps), mask);
    };
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        auto* p = reinterpret_cast<__m128i*>(bytes + i);
        const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
        const __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
        _mm_storeu_si128(p, one(a));
        _mm_storeu_si128(p + 1, one(b));
        _mm_storeu_si128(p + 2, one(c));
        _mm_storeu_si128(p + 3, one(d));
    }
    for (; i + 16 <= count; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(bytes + i);
        _mm_storeu_si128(p, one(_mm_loadu_si128(p)));
    }
    arithmeticScalar(bytes + i, count - i, form);
}

__attribute__((target("avx2"))) void arithmeticAvx2(uint8_t* bytes, size_t count, ArithmeticForm form) {
    const __m256i threshold = _mm256_set1_epi8(static_cast<char>(form.threshold));
    const __m256i base = _mm256_set1_epi8(static_cast<char>(form.base));
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(form.mask));
    auto one = [&](__m256i x) __attribute__((target("avx2"))) {
        const __m256i wraps = _mm256_cmpeq_epi8(_mm256_max_epu8(x, threshold), x);
        return _mm256_and_si256(_mm256_sub_epi8(_mm256_add_epi8(x, base), wraps), mask);
    };
    size_t i = 0;
    for (; i + 128 <= count; i += 128) {
        auto* p = reinterpret_cast<__m256i*>(bytes + i);
        const __m256i a = _mm256_loadu_si256(p), b = _mm256_loadu_si256(p + 1);
        const __m256i c = _mm256_loadu_si256(p + 2), d = _mm256_loadu_si256(p + 3);
        _mm256_storeu_si256(p, one(a));
        _mm256_storeu_si256(p + 1, one(b));
        _mm256_storeu_si256(p + 2, one(c));
        _mm256_storeu_si256(p + 3, one(d));
    }
    for (; i + 32 <= count; i += 32) {
        auto* p = reinterpret_cast<__m256i*>(bytes + i);
        _mm256_storeu_si256(p, one(_mm256_loadu_si256(p)));
    }
    arithmeticSse2(bytes + i, count - i, form);
}

// The runs as steps: from each run's start on, the base moves by the
// difference to the run before and the mask flips the bits the two masks do
// not share (a run past the last is no step). A byte is at or past a start
// where the unsigned maximum of the two is the byte itself.
void runsSse2(uint8_t* bytes, size_t count, const RunForm& runs) {
    __m128i start[RunForm::kMost - 1], baseStep[RunForm::kMost - 1], maskStep[RunForm::kMost - 1];
    for (size_t j = 1; j < RunForm::kMost; ++j) {
        start[j - 1] = _mm_set1_epi8(static_cast<char>(runs.start[j]));
        baseStep[j - 1] = _mm_set1_epi8(static_cast<char>(runs.base[j] - runs.base[j - 1]));
        maskStep[j - 1] = _mm_set1_epi8(static_cast<char>(runs.mask[j] ^ runs.mask[j - 1]));
    }
    const __m128i base = _mm_set1_epi8(static_cast<char>(runs.base[0]));
    const __m128i mask = _mm_set1_epi8(static_cast<char>(runs.mask[0]));
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(bytes + i);
        const __m128i x = _mm_loadu_si128(p);
        __m128i b = base, m = mask;
#pragma GCC unroll 4
        for (size_t j = 0; j < RunForm::kMost - 1; ++j) {
            const __m128i past = _mm_cmpeq_epi8(_mm_max_epu8(x, start[j]), x);
            b = _mm_add_epi8(b, _mm_and_si128(past, baseStep[j]));
            m = _mm_xor_si128(m, _mm_and_si128(past, maskStep[j]));
        }
        _mm_storeu_si128(p, _mm_and_si128(_mm_add_epi8(x, b), m));
    }
    runsScalar(bytes + i, count - i, runs);
}

// Only as many steps as the runs have.
template <size_t kSteps>
__attribute__((target("avx2"))) void runsAvx2Steps(uint8_t* bytes, size_t count, const RunForm& runs) {
    __m256i start[kSteps], baseStep[kSteps], maskStep[kSteps];
    for (size_t j = 1; j <= kSteps; ++j) {
        start[j - 1] = _mm256_set1_epi8(static_cast<char>(runs.start[j]));
        baseStep[j - 1] = _mm256_set1_epi8(static_cast<char>(runs.base[j] - runs.base[j - 1]));
        maskStep[j - 1] = _mm256_set1_epi8(static_cast<char>(runs.mask[j] ^ runs.mask[j - 1]));
    }
    const __m256i base = _mm256_set1_epi8(static_cast<char>(runs.base[0]));
    const __m256i mask = _mm256_set1_epi8(static_cast<char>(runs.mask[0]));
    auto one = [&](__m256i x) __attribute__((target("avx2"))) {
        __m256i b = base, m = mask;
#pragma GCC unroll 4
        for (size_t j = 0; j < kSteps; ++j) {
            const __m256i past = _mm256_cmpeq_epi8(_mm256_max_epu8(x, start[j]), x);
            b = _mm256_add_epi8(b, _mm256_and_si256(past, baseStep[j]));
            m = _mm256_xor_si256(m, _mm256_and_si256(past, maskStep[j]));
        }
        return _mm256_and_si256(_mm256_add_epi8(x, b), m);
    };
    size_t i = 0;
    for (; i + 64 <= count; i += 64) {
        auto* p = reinterpret_cast<__m256i*>(bytes + i);
        const __m256i a = _mm256_loadu_si256(p), c = _mm256_loadu_si256(p + 1);
        _mm256_storeu_si256(p, one(a));
        _mm256_storeu_si256(p + 1, one(c));
    }
    for (; i + 32 <= count; i += 32) {
        auto* p = reinterpret_cast<__m256i*>(bytes + i);
        _mm256_storeu_si256(p, one(_mm256_loadu_si256(p)));
    }
    runsSse2(bytes + i, count - i, runs);
}

void runsAvx2(uint8_t* bytes, size_t count, const RunForm& runs) {
    static_assert(RunForm::kMost == 4);
    switch (runs.count) {
    case 0:
    case 1:
    case 2:
        return runsAvx2Steps<1>(bytes, count, runs);
    case 3:
        return runsAvx2Steps<2>(bytes, count, runs);
    default:
        return runsAvx2Steps<3>(bytes, count, runs);
    }
}

#else

// No vector kernels for this processor family: runs() says so, and the
// plain loops stand in should one be asked for all the same.
void arithmeticSse2(uint8_t* bytes, size_t count, ArithmeticForm form) { arithmeticScalar(bytes, count, form); }
void arithmeticAvx2(uint8_t* bytes, size_t count, ArithmeticForm form) { arithmeticScalar(bytes, count, form); }
void runsSse2(uint8_t* bytes, size_t count, const RunForm& runs) { runsScalar(bytes, count, runs); }
void runsAvx2(uint8_t* bytes, size_t count, const RunForm& runs) { runsScalar(bytes, count, runs); }

#endif

}  // namespace kestralin::kernels
