#include "SparseSweep.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "StripLayout.h"
#include "Sweep.h"

namespace vl {

namespace {

constexpr uint64_t kPrime1 = 0x9E3779B185EBCA87ull;
constexpr uint64_t kPrime2 = 0xC2B2AE3D27D4EB4Full;

uint64_t Rotl(uint64_t v, int r)
{
    return (v << r) | (v >> (64 - r));
}

uint64_t Round(uint64_t lane, uint64_t word)
{
    return Rotl(lane + word * kPrime2, 31) * kPrime1;
}

} // namespace

uint64_t PictureHash(const TBitmap& picture)
{
    // Four independent lanes over two pixels a word each, so that the
    // multiplications of a row overlap: a hash is taken of every picture a
    // sparse sweep looks at, and a serial chain of one multiplication per
    // pixel cost about as much as the look itself.
    uint64_t lane[4] = {kPrime1 + kPrime2, kPrime2, 0, 0 - kPrime1};
    const auto mixLanes = [&lane](uint64_t v) {
        for (uint64_t& l : lane)
            l = Round(l, v);
    };
    mixLanes(static_cast<uint32_t>(picture.Width()));
    mixLanes(static_cast<uint32_t>(picture.Height()));
    const int32_t w = picture.Width();
    for (int32_t y = 0; y < picture.Height(); ++y) {
        const uint32_t* row = picture.ScanLine(y);
        int32_t x = 0;
        for (; x + 8 <= w; x += 8)
            for (int k = 0; k < 4; ++k) {
                uint64_t word;
                std::memcpy(&word, row + x + 2 * k, sizeof word);
                lane[k] = Round(lane[k], word);
            }
        // The rest of the row, each pixel with its column, in lane 0.
        for (; x < w; ++x)
            lane[0] = Round(lane[0], (static_cast<uint64_t>(x) << 32) | row[x]);
    }
    uint64_t h = Rotl(lane[0], 1) + Rotl(lane[1], 7) + Rotl(lane[2], 12) + Rotl(lane[3], 18);
    for (const uint64_t l : lane)
        h = (h ^ Round(0, l)) * kPrime1 + kPrime2;
    h ^= h >> 33;
    h *= kPrime2;
    h ^= h >> 29;
    return h;
}

namespace {

// The distinct settled pictures, each kept once (as differences from the
// first, SingleSweep.h), found again by hash and an exact comparison.
class TPictureStore {
public:
    int32_t Add(const TBitmap& picture)
    {
        const uint64_t h = PictureHash(picture);
        for (auto [it, end] = FByHash.equal_range(h); it != end; ++it) {
            FPictures.Rebuild(it->second, FScratch);
            if (!FramesDiffer(FScratch, picture))
                return it->second;
        }
        const int32_t id = FPictures.Steps();
        FPictures.Add(id, picture);
        FHashes.push_back(h);
        FByHash.emplace(h, id);
        return id;
    }
    void Rebuild(int32_t id, TBitmap& picture) const { FPictures.Rebuild(id, picture); }
    uint64_t Hash(int32_t id) const { return FHashes[static_cast<size_t>(id)]; }

private:
    TSweepRecord FPictures;
    std::vector<uint64_t> FHashes;
    std::unordered_multimap<uint64_t, int32_t> FByHash;
    TBitmap FScratch;
};

} // namespace

TSparseStats RecordSparse(TSettleSource& plain, TSettlingStep& settled, TSettleClock& clock, int32_t index,
                          TSweepRecord& record, TDetectorTrust trust, const TSparseOptions& options,
                          double quickMsPerLook)
{
    constexpr int32_t n = kSweepSteps + 1;
    const int32_t stride = std::max(options.Stride, 1);
    TSparseStats stats;
    TBitmap picture;
    record.Clear();
    record.SetBounds(settled.EditorBounds());
    // Without a detector to trust: every step settled in sweep order, as
    // the window sweeps.
    const auto settleEveryStep = [&] {
        record.Clear();
        record.SetBounds(settled.EditorBounds());
        settled.BeginSweep(TSweepPhase::spLocate, index);
        const double began = clock.NowMs();
        for (int32_t k = 0; k < n; ++k) {
            settled.Step(index, k, SweepValueAtStep(k), &picture);
            record.Add(k, picture);
        }
        stats.SettledMs += clock.NowMs() - began;
        stats.Settled += n;
        return stats;
    };
    if (trust == TDetectorTrust::dtBlind) {
        stats.Blind = true;
        return settleEveryStep();
    }

    // 2. The coarse settled pass.
    std::vector<int32_t> id(n, -1);
    TPictureStore store;
    int32_t written = -1;
    const auto settle = [&](int32_t k) {
        if (id[k] >= 0)
            return;
        const double began = clock.NowMs();
        settled.Step(index, k, SweepValueAtStep(k), &picture);
        stats.SettledMs += clock.NowMs() - began;
        written = k;
        id[k] = store.Add(picture);
        ++stats.Settled;
    };
    for (int32_t k = 0; k < n; k += stride)
        settle(k);
    settle(n - 1);

    // The settled steps around `k`: the last at or before, the first at or after.
    const auto settledAtOrBefore = [&](int32_t k) {
        while (id[k] < 0)
            --k;
        return k;
    };
    const auto settledAtOrAfter = [&](int32_t k) {
        while (id[k] < 0)
            ++k;
        return k;
    };
    // The record: every unsettled step has its settled neighbours' picture.
    // The parameter ends at the last value, settled, as after a sweep of
    // every step in order.
    const auto finish = [&] {
        if (written != n - 1) {
            settled.Step(index, n - 1, SweepValueAtStep(n - 1), &picture);
            ++stats.Settled;
        }
        for (int32_t k = 0; k < n; ++k) {
            store.Rebuild(id[settledAtOrBefore(k)], picture);
            record.Add(k, picture);
        }
        return stats;
    };

    // 3. Narrow every change down to neighbouring steps.
    const auto narrow = [&] {
        for (bool more = true; more;) {
            std::vector<int32_t> middles;
            for (int32_t a = 0, b = 1; b < n; ++b) {
                if (id[b] < 0)
                    continue;
                if (b > a + 1 && id[a] != id[b])
                    middles.push_back(a + (b - a) / 2);
                a = b;
            }
            for (const int32_t m : middles)
                settle(m);
            more = !middles.empty();
        }
    };
    narrow();
    // A control that changes nearly everywhere leaves few steps unsettled:
    // settling them costs less than the quick look (which needs them
    // explained anyway), and none left needs no look at all.
    int32_t unsettled = static_cast<int32_t>(std::count(id.begin(), id.end(), -1));
    const double settledMsPerStep = stats.Settled > 0 ? stats.SettledMs / stats.Settled : 0.0;
    if (unsettled > 0 && quickMsPerLook > 0.0 && unsettled * settledMsPerStep <= n * quickMsPerLook) {
        for (int32_t k = 0; k < n; ++k)
            settle(k);
        unsettled = 0;
    }
    if (unsettled == 0)
        return finish();

    // 1. The quick pass: what the editor showed right after each write, and
    // for a quiet time after the last (the late pictures of the last steps).
    std::vector<double> wroteAt(n), lookedAt(n);
    std::vector<uint64_t> look(n);
    settled.BeginSweep(TSweepPhase::spLocate, index);
    const double quickBegan = clock.NowMs();
    for (int32_t k = 0; k < n; ++k) {
        wroteAt[k] = clock.NowMs();
        plain.Step(index, k, SweepValueAtStep(k), &picture);
        lookedAt[k] = clock.NowMs();
        look[k] = PictureHash(picture);
    }
    stats.Looks = n;
    const double tailMs = settled.Timing().QuietMs + options.SlackMs;
    while (clock.NowMs() - wroteAt[n - 1] < tailMs) {
        // At the pace of the pass: a late picture shown as briefly as one
        // step lasted is still seen.
        plain.Refresh(&picture);
        lookedAt.push_back(clock.NowMs());
        look.push_back(PictureHash(picture));
    }
    const int32_t looks = static_cast<int32_t>(look.size());
    stats.QuickMs = clock.NowMs() - quickBegan;

    std::vector<bool> traced(looks, false);
    double window = 0.0;
    for (;;) {
        narrow();

        // 4. Every change the plain pass saw must be a settled picture of a
        // step that may have caused it.
        bool anyChange = false;
        stats.Exact = true;
        for (int32_t k = 0; k < n && stats.Exact; ++k) {
            stats.Exact = id[k] < 0 || look[k] == store.Hash(id[k]);
            anyChange = anyChange || (k > 0 && id[k] >= 0 && id[k - 1] >= 0 && id[k] != id[k - 1]);
        }
        stats.Exact = stats.Exact && anyChange;
        window = settled.Timing().QuietMs + options.SlackMs;
        std::vector<int32_t> suspects;
        for (int32_t k = 1; k < looks; ++k) {
            if (look[k] == look[k - 1] || traced[k])
                continue;
            // The steps that may have caused look k: lo..hi.
            const int32_t hi = std::min(k, n - 1);
            int32_t lo = hi;
            if (!stats.Exact)
                while (lo > 0 && wroteAt[lo - 1] >= lookedAt[k] - window)
                    --lo;
            bool explained = false;
            for (int32_t j = settledAtOrBefore(lo), end = settledAtOrAfter(hi); j <= end && !explained; ++j)
                explained = id[j] >= 0 && store.Hash(id[j]) == look[k];
            if (explained)
                continue;
            traced[k] = true;
            for (int32_t j = lo; j <= hi; ++j)
                if (id[j] < 0)
                    suspects.push_back(j);
        }
        if (suspects.empty())
            break;
        std::sort(suspects.begin(), suspects.end());
        for (const int32_t j : suspects)
            settle(j);
    }

    // 5. Each change between neighbouring settled steps must have been seen.
    int32_t changes = 0;
    for (int32_t j = 1; j < n && !stats.Blind; ++j) {
        if (id[j] < 0 || id[j - 1] < 0 || id[j] == id[j - 1])
            continue;
        ++changes;
        bool seen = false;
        for (int32_t k = j; k < looks && !seen && (k == j || lookedAt[k] - window <= wroteAt[j]); ++k)
            seen = look[k] != look[k - 1] && (!stats.Exact || k == j);
        stats.Blind = !seen;
    }
    stats.Proven = changes > 0 && !stats.Blind;
    stats.Unproven = changes == 0 && trust != TDetectorTrust::dtProven;
    if (stats.Blind || stats.Unproven)
        return settleEveryStep();

    return finish();
}

} // namespace vl
