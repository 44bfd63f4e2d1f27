#pragma once
// Where a tree's items live: one block of memory after another instead of a
// heap block each. A large site has a million items; taken from the heap one
// by one they cost a block header each, a call each, and (on a virtual
// machine above all) a page fault every few items. Blocks grow from small
// (a tree of a few items stays small) to large ones that the kernel may back
// with huge pages.
#include <cstddef>
#include <vector>

namespace tessaly {

class TNodePool {
  public:
    // Every slot is slotSize bytes, aligned for any object.
    explicit TNodePool(std::size_t slotSize);
    ~TNodePool();
    TNodePool(const TNodePool&) = delete;
    TNodePool& operator=(const TNodePool&) = delete;

    // An uninitialised slot: a freed one, or the next of the last block.
    void* Allocate();
    // Takes back a slot whose object has been destroyed, to be given again.
    void Free(void* slot);
    // Gives every block back; no slot may be in use.
    void Release();

  private:
    struct TBlock {
        char* Memory;
        std::size_t Bytes;
    };
    void Grow();

    std::size_t m_SlotSize;
    std::vector<TBlock> m_Blocks;
    char* m_Next = nullptr; // the next unused slot of the last block
    char* m_End = nullptr;
    std::vector<void*> m_Freed;
};

} // namespace tessaly
