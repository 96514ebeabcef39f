// The block calls are meant for an audio thread: up to 32 channels their
// channel arrays must not come from the heap. This test program counts every
// operator new of the process to see it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>
#include <string>

#include "ProcessRecorder.h"
#include "SLV_SampleBlocks.h"
#include "SLV_VSTHost.h"
#include "TestSupport.h"

namespace {
long gNewCalls = 0;
} // namespace

void* operator new(std::size_t size)
{
    ++gNewCalls;
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
// The array forms too: a sanitizer runtime supplies its own, which would not
// pass through the counting form above.
void* operator new[](std::size_t size)
{
    return ::operator new(size);
}
void operator delete(void* p) noexcept
{
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}
void operator delete[](void* p) noexcept
{
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    std::free(p);
}

namespace {

// Heap allocations made by the four block calls on blocks of `channels`
// channels (the blocks themselves are made before counting).
long AllocationsOfBlockCalls(TVstPlugIn& plugIn, int32_t channels)
{
    TSampleBlock32 in32(channels, 64), out32(channels, 64);
    TSampleBlock64 in64(channels, 64), out64(channels, 64);
    const long before = gNewCalls;
    plugIn.ProcessBlocks32(in32, out32);
    plugIn.ProcessBlocks64(in64, out64);
    plugIn.ProcessInPlace32(in32);
    plugIn.ProcessInPlace64(in64);
    return gNewCalls - before;
}

TEST(ProcessAllocation, BlockCallsUpTo32ChannelsTakeNothingFromTheHeap)
{
    TVstPlugIn plugIn(nullptr);
    plugIn.LoadFromFile(vltest::Fixture("proc_recorder"));
    ASSERT_NE(nullptr, plugIn.Effect());
    const int before = ProcessRecorder::LogOf(plugIn.Effect())->callCount;

    for (int32_t channels : {2, 8, 32})
        EXPECT_EQ(0, AllocationsOfBlockCalls(plugIn, channels)) << channels;
    // Beyond 32 channels each array is one heap block (which also shows that
    // the count sees the calls' allocations).
    EXPECT_EQ(6, AllocationsOfBlockCalls(plugIn, 33));
    EXPECT_EQ(before + 16, ProcessRecorder::LogOf(plugIn.Effect())->callCount);
}

} // namespace
