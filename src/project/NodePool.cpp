#include "NodePool.h"

#include "LargeBuffers.h"

#include <algorithm>
#include <cstdlib>
#include <new>

// Under AddressSanitizer a freed slot is poisoned until it is given again,
// so that a node used after its deletion is still caught.
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TESSALY_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TESSALY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#define TESSALY_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define TESSALY_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#endif
#endif
#ifndef TESSALY_POISON
#define TESSALY_POISON(p, n) ((void)(p), (void)(n))
#define TESSALY_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace tessaly {

namespace {

constexpr std::size_t kFirstBlock = 16 * 1024;
constexpr std::size_t kLargestBlock = 64 * 1024 * 1024;

std::size_t RoundUp(std::size_t n, std::size_t to) {
    return (n + to - 1) / to * to;
}

} // namespace

TNodePool::TNodePool(std::size_t slotSize)
    : m_SlotSize(RoundUp(std::max<std::size_t>(slotSize, 1), alignof(std::max_align_t))) {}

TNodePool::~TNodePool() {
    Release();
}

void* TNodePool::Allocate() {
    if (!m_Freed.empty()) {
        void* slot = m_Freed.back();
        m_Freed.pop_back();
        TESSALY_UNPOISON(slot, m_SlotSize);
        return slot;
    }
    if (m_Next == m_End)
        Grow();
    void* slot = m_Next;
    m_Next += m_SlotSize;
    return slot;
}

void TNodePool::Free(void* slot) {
    m_Freed.push_back(slot);
    TESSALY_POISON(slot, m_SlotSize);
}

void TNodePool::Grow() {
    // Each block twice the last, so the number of blocks stays small.
    std::size_t bytes =
        m_Blocks.empty() ? kFirstBlock : std::min(m_Blocks.back().Bytes * 2, kLargestBlock);
    bytes = std::max(RoundUp(bytes, m_SlotSize), m_SlotSize);
    char* memory = static_cast<char*>(std::malloc(bytes));
    if (!memory)
        throw std::bad_alloc();
    m_Blocks.push_back({memory, bytes});
    // Not yet written: the kernel may back it with huge pages, a page fault
    // per 2 MiB instead of per 4 KiB.
    AdviseLargeBuffer(m_Blocks.back().Memory, bytes);
    m_Next = memory;
    m_End = memory + (bytes / m_SlotSize) * m_SlotSize;
}

void TNodePool::Release() {
    for (const TBlock& b : m_Blocks) {
        TESSALY_UNPOISON(b.Memory, b.Bytes);
        std::free(b.Memory);
    }
    m_Blocks.clear();
    m_Freed.clear();
    m_Next = m_End = nullptr;
}

} // namespace tessaly
