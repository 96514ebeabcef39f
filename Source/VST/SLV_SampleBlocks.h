// Multi-channel sample blocks handed to the wrapper's block processing calls
// (ProcessBlocks32/64, ProcessInPlace32/64).
//
// A block holds `ChannelCount()` channels of `SampleFrames()` samples each,
// every channel in its own contiguous storage that the block owns. A channel
// may also have no storage at all (after `ReleaseChannel`, or when the block
// has zero frames); its address is then null. The processing calls read only
// the frame count, the channel count and each channel's address.
//
// Threads: a block is a plain value; it may be made on one thread and used on
// another (an audio thread), but not from two threads at once. Nothing here
// allocates after construction except `Resize`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

template <typename TSample>
class TSampleBlock {
public:
    using SampleType = TSample;

    // A block without a channel list: no channels, no frames.
    TSampleBlock() = default;

    // `channelCount` channels of `sampleFrames` zeroed samples each.
    // Negative arguments count as 0.
    TSampleBlock(int32_t channelCount, int32_t sampleFrames) { Resize(channelCount, sampleFrames); }

    // Gives every channel (old and new) `sampleFrames` samples; new samples
    // are zero, existing samples up to the new length are kept.
    void Resize(int32_t channelCount, int32_t sampleFrames)
    {
        FSampleFrames = sampleFrames < 0 ? 0 : sampleFrames;
        FChannels.resize(channelCount < 0 ? 0 : static_cast<size_t>(channelCount));
        for (auto& channel : FChannels)
            channel.resize(static_cast<size_t>(FSampleFrames), TSample(0));
    }

    int32_t SampleFrames() const noexcept { return FSampleFrames; }
    int32_t ChannelCount() const noexcept { return static_cast<int32_t>(FChannels.size()); }

    // Address of channel `index`'s contiguous samples; null when the channel
    // has no storage or `index` is outside 0..ChannelCount()-1.
    TSample* ChannelData(int32_t index) noexcept
    {
        if (index < 0 || index >= ChannelCount())
            return nullptr;
        auto& channel = FChannels[static_cast<size_t>(index)];
        return channel.empty() ? nullptr : channel.data();
    }
    const TSample* ChannelData(int32_t index) const noexcept
    {
        return const_cast<TSampleBlock*>(this)->ChannelData(index);
    }

    // Drops the storage of channel `index` (its address becomes null); the
    // channel still counts. Indices outside the block are ignored.
    void ReleaseChannel(int32_t index)
    {
        if (index < 0 || index >= ChannelCount())
            return;
        std::vector<TSample>().swap(FChannels[static_cast<size_t>(index)]);
    }

private:
    int32_t FSampleFrames = 0;
    std::vector<std::vector<TSample>> FChannels;
};

using TSampleBlock32 = TSampleBlock<float>;
using TSampleBlock64 = TSampleBlock<double>;
