// The loops that apply a cipher table to a block in place, one set for each
// instruction set the processor may have. Private to the cipher layer:
// ByteTable picks the form and the kernel, these only do the work.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipher/seed_cipher.h"

namespace kestralin::kernels {

// Whether this processor (and its system) runs the kernel's instructions.
bool runs(CipherKernel kernel);

// out = (x + base + (x >= threshold ? 1 : 0)) & mask, every byte mod 256.
void arithmeticScalar(uint8_t* bytes, size_t count, ArithmeticForm form);
void arithmeticSse2(uint8_t* bytes, size_t count, ArithmeticForm form);
void arithmeticAvx2(uint8_t* bytes, size_t count, ArithmeticForm form);

// out = (x + base[j]) & mask[j] in the run j that holds x.
void runsScalar(uint8_t* bytes, size_t count, const RunForm& runs);
void runsSse2(uint8_t* bytes, size_t count, const RunForm& runs);
void runsAvx2(uint8_t* bytes, size_t count, const RunForm& runs);

// out = table[x].
void tableScalar(uint8_t* bytes, size_t count, const uint8_t* table);

}  // namespace kestralin::kernels
