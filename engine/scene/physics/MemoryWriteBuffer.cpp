/*
 * Provides an in-memory byte stream for the physics cooking calls to write into, and a bounded
 * reader that hands those bytes back to the SDK. The writer grows through the SDK allocator and
 * copies old bytes across. After one failed growth it sets a failure flag and ignores every later
 * write.
 */
#include "MemoryWriteBuffer.h"

#include "physx/PhysXSdk.h"
#include "win32/Win32Library.h"

#include <cstring>

namespace
{

physx::UserAllocator* SdkAllocator()
{
    const auto proc = reinterpret_cast<physx::NxGetPhysicsSDKAllocatorProc>(
        win32::GetLibraryProc("PhysXLoader.dll", "NxGetPhysicsSDKAllocator"));
    return proc ? proc() : nullptr;
}

} // namespace

MemoryWriteBuffer::~MemoryWriteBuffer()
{
    if (data)
        allocator->free(data);
}

physx::Stream& MemoryWriteBuffer::storeBuffer(const void* bytes, uint32_t size)
{
    if (failure || size == 0)
        return *this;
    const uint64_t needed = uint64_t(currentSize) + size;
    if (needed > maxSize)
    {
        // Adds 4096 bytes of slack so small writes rarely regrow: with 100 bytes held, a 50-byte
        // write into an empty block allocates 4246.
        const uint64_t grown = needed + 4096;
        physx::UserAllocator* sdkAllocator = grown <= UINT32_MAX ? SdkAllocator() : nullptr;
        auto* block =
            sdkAllocator
                ? static_cast<uint8_t*>(sdkAllocator->malloc(uint32_t(grown), physx::NX_MEMORY_PERSISTENT))
                : nullptr;
        if (!block)
        {
            failure = true;
            return *this;
        }
        if (data)
        {
            std::memcpy(block, data, currentSize);
            allocator->free(data);
        }
        data = block;
        // The allocator is kept so the destructor frees the block with the same allocator that
        // made it.
        allocator = sdkAllocator;
        maxSize = uint32_t(grown);
    }
    std::memcpy(data + currentSize, bytes, size);
    currentSize += size;
    return *this;
}

void MemoryReadBuffer::readBuffer(void* destination, uint32_t size)
{
    // The comparison is done in 64 bits. An overlong read zero-fills the destination and empties
    // the reader, so any later read also fails.
    if (size > uint64_t(end - buffer))
    {
        std::memset(destination, 0, size);
        buffer = end;
        failure = true;
        return;
    }
    std::memcpy(destination, buffer, size);
    buffer += size;
}
