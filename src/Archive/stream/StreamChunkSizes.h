#pragma once
// How much of a compressed tar is held at a time: the compressed bytes read
// ahead of the decoder, and each chunk of decoded bytes handed to the tar
// reader.

#include <cstddef>

namespace streamchunks {

#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// A fuzzed input is a few kilobytes. Chunks of two blocks make nearly every
// input cross chunk and buffer boundaries, and walk its members before the
// stream's size is known, as any large archive does; 256 KiB would hold the
// whole input in its first chunk, and mapping that much room for each input
// costs the sanitizer's allocator more than the input's run.
inline constexpr size_t Decoded = 1024;
inline constexpr size_t Compressed = 1024;
#else
// Large enough that handing a chunk over costs nothing beside decoding it,
// few enough that the decoder stays within a couple of megabytes.
inline constexpr size_t Decoded = 256 * 1024;
inline constexpr size_t Compressed = 256 * 1024;
#endif

} // namespace streamchunks
