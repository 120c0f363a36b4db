// The command's large blocks (decoded and upsampled images, the padding's
// maps: tens to hundreds of megabytes each, written once, front to back) are
// laid on whole huge pages where the system has them, so that their first
// writes fault once every 2 MB instead of every 4 KB. Linked into the
// executable only: a program that hosts the library keeps its own allocator.
#include <cstdlib>
#include <new>

#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#include <sys/mman.h>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;
constexpr std::size_t large_block = std::size_t{32} << 20;

void *allocate(std::size_t size) {
    if (size < large_block)
        return std::malloc(size ? size : 1);
    // Whole huge pages, so that the block shares none with a neighbour.
    const std::size_t rounded = (size + huge_page - 1) / huge_page * huge_page;
    void *block = nullptr;
    if (rounded < size || posix_memalign(&block, huge_page, rounded) != 0)
        return nullptr;
    madvise(block, rounded, MADV_HUGEPAGE);
    return block;
}

} // namespace

void *operator new(std::size_t size) {
    if (void *block = allocate(size))
        return block;
    throw std::bad_alloc();
}
void *operator new[](std::size_t size) { return operator new(size); }
void *operator new(std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void *operator new[](std::size_t size, const std::nothrow_t &) noexcept { return allocate(size); }
void operator delete(void *block) noexcept { std::free(block); }
void operator delete[](void *block) noexcept { std::free(block); }
void operator delete(void *block, std::size_t) noexcept { std::free(block); }
void operator delete[](void *block, std::size_t) noexcept { std::free(block); }

#endif
