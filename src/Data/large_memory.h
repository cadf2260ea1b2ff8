#pragma once
// Large buffers that a log read is about to fill.

#include <cstddef>

namespace zarvo {

// Asks the system to back the whole 2 MiB stretches of [data, data + bytes)
// with huge pages, so that filling them costs one page fault each instead of
// 512: the first read of a long log would otherwise spend most of its time
// in faults on fresh memory. Only a hint: where the system has no such pages
// or declines, nothing changes. Call it before the memory is first written.
void advise_large_buffer(void* data, std::size_t bytes) noexcept;

}  // namespace zarvo
