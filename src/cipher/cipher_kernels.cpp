// The cipher's loops. The build targets the baseline of the processor family
// (SSE2 on x86-64); the AVX2 and SSSE3 loops are compiled for those sets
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
    case CipherKernel::Ssse3:
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3");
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

// The table as 16 rows of 16 bytes, row h for the bytes 16h to 16h + 15;
// a byte shuffle looks a byte's low half up in a row. For row h the byte is
// first lowered by 16h, then raised by 70 hex with saturation: a byte of
// that row keeps its low half with the top bit clear and is looked up,
// every other byte gets the top bit, which makes the shuffle give 0. Each
// byte is found in exactly one row; the rows' results are or-ed together.
__attribute__((target("ssse3"))) void tableSsse3(uint8_t* bytes, size_t count, const uint8_t* table) {
    __m128i rows[16];
    for (int h = 0; h < 16; ++h) rows[h] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * h));
    const __m128i sixteen = _mm_set1_epi8(16);
    const __m128i raise = _mm_set1_epi8(0x70);
    size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        auto* p = reinterpret_cast<__m128i*>(bytes + i);
        __m128i lowered = _mm_loadu_si128(p);
        __m128i out = _mm_setzero_si128();
        for (int h = 0; h < 16; ++h) {
            out = _mm_or_si128(out, _mm_shuffle_epi8(rows[h], _mm_adds_epu8(lowered, raise)));
            lowered = _mm_sub_epi8(lowered, sixteen);
        }
        _mm_storeu_si128(p, out);
    }
    tableScalar(bytes + i, count - i, table);
}

// As above, 32 bytes at once; the shuffle works within each 16-byte half,
// so each half holds the whole row.
__attribute__((target("avx2"))) void tableAvx2(uint8_t* bytes, size_t count, const uint8_t* table) {
    __m256i rows[16];
    for (int h = 0; h < 16; ++h)
        rows[h] = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(table + 16 * h)));
    const __m256i sixteen = _mm256_set1_epi8(16);
    const __m256i raise = _mm256_set1_epi8(0x70);
    size_t i = 0;
    for (; i + 32 <= count; i += 32) {
        auto* p = reinterpret_cast<__m256i*>(bytes + i);
        __m256i lowered = _mm256_loadu_si256(p);
        __m256i out = _mm256_setzero_si256();
        for (int h = 0; h < 16; ++h) {
            out = _mm256_or_si256(out, _mm256_shuffle_epi8(rows[h], _mm256_adds_epu8(lowered, raise)));
            lowered = _mm256_sub_epi8(lowered, sixteen);
        }
        _mm256_storeu_si256(p, out);
    }
    tableScalar(bytes + i, count - i, table);
}

#else

// No vector kernels for this processor family: runs() says so, and the
// plain loops stand in should one be asked for all the same.
void arithmeticSse2(uint8_t* bytes, size_t count, ArithmeticForm form) { arithmeticScalar(bytes, count, form); }
void arithmeticAvx2(uint8_t* bytes, size_t count, ArithmeticForm form) { arithmeticScalar(bytes, count, form); }
void tableSsse3(uint8_t* bytes, size_t count, const uint8_t* table) { tableScalar(bytes, count, table); }
void tableAvx2(uint8_t* bytes, size_t count, const uint8_t* table) { tableScalar(bytes, count, table); }

#endif

}  // namespace kestralin::kernels
