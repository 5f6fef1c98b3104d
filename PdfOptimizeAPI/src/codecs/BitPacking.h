// Conversion between rows of packed 1, 2, 4, 8 or 16-bit samples and one byte per sample, and
// between 1-bit and 8-bit gray rasters.
#pragma once

#include "codecs/Bytes.h"
#include "codecs/PixelImage.h"

namespace pdfopt {

// ToByte maps each depth's range onto 0..255 (gray and colour samples); Raw keeps the values as
// they are (palette indexes). 16-bit samples always become their high byte.
enum class SampleScale { ToByte, Raw };

// Bytes of one packed row, or 0 when the arguments are out of range or overflow.
size_t packedRowBytes(int samplesPerRow, int bitsPerSample);

// Unpacks `rows` rows of `samplesPerRow` samples (each row padded to whole bytes) into one byte
// per sample. Fails when the depth is not 1, 2, 4, 8 or 16 or the data is shorter than needed;
// extra bytes are ignored.
Result<Bytes> unpackSamples(ByteView packed, int samplesPerRow, int rows, int bitsPerSample,
                            SampleScale scale);

// The inverse: packs one byte per sample into rows of `bitsPerSample`. ToByte rounds 0..255 to the
// depth's range (16 bits: v * 257); Raw fails when a value does not fit the depth.
Result<Bytes> packSamples(ByteView samples, int samplesPerRow, int rows, int bitsPerSample,
                          SampleScale scale);

// A gray image of 0 (for 0 bits) and 255 (for 1 bits).
PixelImage bitsToGray(const BitImage& image);

// A 1-bit image of a gray one: samples at or above `threshold` become 1 bits. An invalid or
// non-gray input gives an empty (invalid) BitImage.
BitImage grayToBits(const PixelImage& gray, int threshold = 128);

}  // namespace pdfopt
