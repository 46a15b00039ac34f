#include "cipher/seed_cipher.h"

#include <cmath>

#include "cipher_kernels.h"

namespace kestralin {

namespace {

// Halves to even, in single precision (the default rounding mode).
uint8_t roundToByte(float value) { return static_cast<uint8_t>(std::nearbyintf(value)); }

uint8_t arithmeticByte(unsigned x, ArithmeticForm form) {
    return static_cast<uint8_t>((x + form.base + (x >= form.threshold ? 1u : 0u)) & form.mask);
}

// The form of a table, found from the table itself. Below the threshold
// every byte is x + base (masked), so base is table[0] (or one more, which
// the mask hides); the first byte that is not marks the wrap. A table is
// taken as the form only when every entry agrees.
std::optional<ArithmeticForm> arithmeticFormOf(const std::array<uint8_t, 256>& table) {
    for (const unsigned mask : {0xFFu, 0xFEu}) {
        for (const unsigned base : {unsigned{table[0]}, table[0] + 1u}) {
            if ((base & mask) != table[0] || base > 0xFF) continue;
            unsigned threshold = 1;
            while (threshold < 256 && table[threshold] == ((threshold + base) & mask)) ++threshold;
            if (threshold == 256) continue;  // no wrap: no seed's table
            const ArithmeticForm form{static_cast<uint8_t>(threshold), static_cast<uint8_t>(base),
                                      static_cast<uint8_t>(mask)};
            bool same = true;
            for (unsigned x = 0; x < 256 && same; ++x) same = table[x] == arithmeticByte(x, form);
            if (same) return form;
        }
    }
    return std::nullopt;
}

// The runs of a table, each as long as it can be made: from each run's first
// byte x, the base is table[x] - x (or one more, which the mask FE hides).
std::optional<RunForm> runFormOf(const std::array<uint8_t, 256>& table) {
    RunForm runs;
    unsigned x = 0;
    while (x < 256) {
        if (runs.count == RunForm::kMost) return std::nullopt;
        unsigned end = x, bestBase = 0, bestMask = 0;
        for (const unsigned mask : {0xFFu, 0xFEu}) {
            for (const unsigned offset : {0u, 1u}) {
                const unsigned base = (table[x] - x + offset) & 0xFF;
                unsigned y = x;
                while (y < 256 && ((y + base) & mask) == table[y]) ++y;
                if (y > end) {
                    end = y;
                    bestBase = base;
                    bestMask = mask;
                }
            }
        }
        runs.start[runs.count] = static_cast<uint8_t>(x);
        runs.base[runs.count] = static_cast<uint8_t>(bestBase);
        runs.mask[runs.count] = static_cast<uint8_t>(bestMask);
        ++runs.count;
        x = end;
    }
    for (size_t j = runs.count; j < RunForm::kMost; ++j) {
        runs.start[j] = runs.start[runs.count - 1];
        runs.base[j] = runs.base[runs.count - 1];
        runs.mask[j] = runs.mask[runs.count - 1];
    }
    return runs;
}

}  // namespace

bool isValidSeed(float seed) { return seed >= 1.0f && seed <= 254.0f && seed != 13.0f; }

uint8_t encodeByte(uint8_t byte, float seed) {
    float value = static_cast<float>(byte) + seed;
    if (value > 255.0f) value -= 255.0f;
    return roundToByte(value);
}

uint8_t decodeByte(uint8_t byte, float seed) {
    float value = static_cast<float>(byte) - seed;
    if (value < 0.0f) value += 255.0f;
    return roundToByte(value);
}

bool hasCipherKernel(CipherKernel kernel) { return kernels::runs(kernel); }

CipherKernel bestCipherKernel() {
    static const CipherKernel best = [] {
        for (CipherKernel kernel : {CipherKernel::Avx2, CipherKernel::Sse2})
            if (kernels::runs(kernel)) return kernel;
        return CipherKernel::Scalar;
    }();
    return best;
}

std::string_view cipherKernelName(CipherKernel kernel) {
    switch (kernel) {
    case CipherKernel::Scalar:
        return "scalar";
    case CipherKernel::Sse2:
        return "sse2";
    case CipherKernel::Avx2:
        return "avx2";
    }
    return "?";
}

ByteTable::ByteTable(Direction direction, float seed) : kernel_(bestCipherKernel()) {
    for (unsigned byte = 0; byte < 256; ++byte) {
        const auto b = static_cast<uint8_t>(byte);
        table_[byte] = direction == Direction::Encode ? encodeByte(b, seed) : decodeByte(b, seed);
    }
    findForms();
}

void ByteTable::findForms() {
    form_ = arithmeticFormOf(table_);
    if (!form_) runs_ = runFormOf(table_);
}

void ByteTable::apply(uint8_t* bytes, size_t count, CipherKernel kernel) const {
    if (form_) {
        switch (kernel) {
        case CipherKernel::Avx2:
            return kernels::arithmeticAvx2(bytes, count, *form_);
        case CipherKernel::Sse2:
            return kernels::arithmeticSse2(bytes, count, *form_);
        case CipherKernel::Scalar:
            return kernels::arithmeticScalar(bytes, count, *form_);
        }
    }
    if (runs_) {
        switch (kernel) {
        case CipherKernel::Avx2:
            return kernels::runsAvx2(bytes, count, *runs_);
        case CipherKernel::Sse2:
            return kernels::runsSse2(bytes, count, *runs_);
        case CipherKernel::Scalar:
            break;  // byte by byte the lookup is quicker
        }
    }
    kernels::tableScalar(bytes, count, table_.data());
}

}  // namespace kestralin
