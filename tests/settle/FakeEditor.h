// A painted editor for the settling tests: four controls at known places
// whose pictures follow their values, shown late in one of several ways,
// and optionally areas that change by themselves: a corner that changes all
// the time, a walker that crawls along a band too slowly for a short watch
// to see its way, a display that renders anew, differently, at every write.
// It can report its drawing as a window system would (the bounding box of
// what an idle repainted), or claim to and never report; it can draw the
// same picture again on a timer. Time is a fake
// clock that
// moves only when the code under test waits or the editor is idled, so the
// tests do not depend on the machine's speed.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Settle.h"

namespace vltest::settle {

class TFakeClock : public vl::TSettleClock {
public:
    double NowMs() override { return Now; }
    void WaitMs(double ms) override { Now += std::max(ms, 0.0); }
    double Now = 1000.0;
};

// How a written value reaches the picture.
enum class TLate {
    Now,    // on the next idle
    Idles,  // on the N-th idle after the write
    Ms,     // on the first idle at least Ms after the write
    Timer,  // on the first idle after the next tick of a Ms-period timer
    Staged, // over N idles, a further part of the rows on each
};

struct TLateSpec {
    const char* Name;
    TLate Kind;
    int N = 0;
    double Ms = 0.0;
};

inline constexpr int32_t kWidth = 80;
inline constexpr int32_t kHeight = 60;
inline constexpr int32_t kParams = 4;
inline constexpr uint32_t kBack = 0x00203040;
// The controls: 0 has 16 looks (horizontal strip), 1 is 40 x 8 with two
// looks (vertical strip), 2 shows A, B, A (changes at 0.3 and 0.6), 3
// shows nothing.
inline constexpr TRect kArea[kParams] = {{4, 4, 20, 24}, {24, 4, 64, 12}, {4, 30, 14, 40}, {0, 0, 0, 0}};
inline constexpr TRect kCorner{70, 50, 80, 60};
inline constexpr TRect kWalkBand{20, 44, 70, 48}; // a 4 x 4 walker moves one pixel per 100 ms
inline constexpr TRect kAnew{40, 26, 64, 36};

inline int Look(int32_t p, float v)
{
    switch (p) {
    case 0: return std::min(15, static_cast<int>(v * 16.0f));
    case 1: return v >= 0.5f ? 1 : 0;
    case 2: return v < 0.3f ? 0 : (v < 0.6f ? 1 : 0);
    default: return -1;
    }
}

inline uint32_t LookColor(int32_t p, int k)
{
    return 0x00400000u + uint32_t(p) * 0x00100000u + uint32_t(k) * 0x0305u;
}

// Whether and how the editor reports its drawing.
enum class TReports {
    None,    // no reports: the settling looks at pictures
    Drawing, // each idle's repainted area
    Never,   // claims to report but never does
};

class TFakeEditor : public vl::TSettleSource {
public:
    TFakeEditor(TFakeClock& clock, TLateSpec spec, bool animated = false, double idleCostMs = 0.25,
                TReports reports = TReports::None)
        : FClock(clock), FSpec(spec), FAnimated(animated), FIdleCost(idleCostMs), FReports(reports), FDamage(*this)
    {}

    TRect EditorBounds() override { return {0, 0, kWidth, kHeight}; }
    void Step(int32_t index, int32_t step, float value, TBitmap* capture) override
    {
        Write(index, step, value, capture);
        Paint(capture);
    }
    void Write(int32_t index, int32_t, float value, TBitmap*) override
    {
        ++Steps;
        ++FWrites;
        ++WritesOf[index];
        Written[index] = value;
        FSetAt = FClock.Now;
        FIdles = 0;
        FPending = true;
        FLateWrite = LateOnly < 0 || index == LateOnly;
        FWriteIdle = true;
        Idle();
        Pump();
    }
    void Pump() override { ++Pumps; }
    void Refresh(TBitmap* capture) override
    {
        ++Refreshes;
        Idle();
        Pump();
        Paint(capture);
    }
    float ParameterValue(int32_t index) override { return Written[index]; }
    vl::TDamageSignal* Damage() override { return FReports == TReports::None ? nullptr : &FDamage; }
    void Idle() override
    {
        Update();
        if (FReports != TReports::Drawing)
            return;
        // What this idle shows against what the last one showed: what the
        // window system would report as drawn.
        Paint(&FAfter);
        // A redraw timer that ticked since the last idle draws it all again.
        const bool tick = RedrawMs > 0.0 && std::floor(FClock.Now / RedrawMs) != std::floor(FLastIdleAt / RedrawMs);
        FLastIdleAt = FClock.Now;
        // An editor that repaints on the idle after every write, whether
        // the new value shows yet or not.
        const bool redraw = RedrawOnWrite && FWriteIdle;
        FWriteIdle = false;
        const bool whole = FShown.Width() != kWidth || tick || redraw;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if (whole || FShown.ScanLine(y)[x] != FAfter.ScanLine(y)[x])
                    FDrawn = Union(FDrawn, TRect{x, y, x + 1, y + 1});
        FShown.Assign(&FAfter);
    }
    void CaptureArea(TBitmap* capture, const TRect& area) override
    {
        ++AreaLooks;
        Paint(&FAfter);
        for (int32_t y = area.Top; y < area.Bottom; ++y)
            for (int32_t x = area.Left; x < area.Right; ++x)
                capture->ScanLine(y)[x] = FAfter.ScanLine(y)[x];
    }

    float Written[kParams] = {};
    int64_t WritesOf[kParams] = {};
    float Shown[kParams] = {};
    bool Walker = false;
    bool Anew = false;
    // >= 0: only writes to this parameter are late; the others show on the
    // next idle.
    int32_t LateOnly = -1;
    // > 0: the whole editor is drawn again, the same picture, every
    // RedrawMs (with reports: reported as drawn).
    double RedrawMs = 0.0;
    // The idle after each write draws the editor again (reported), also
    // when the value shows only later or the picture stays the same.
    bool RedrawOnWrite = false;
    int64_t Steps = 0, Refreshes = 0, Pumps = 0, AreaLooks = 0;

private:
    class TDamage : public vl::TDamageSignal {
    public:
        explicit TDamage(TFakeEditor& owner) : FOwner(owner) {}
        bool Take(std::vector<TRect>& areas) override
        {
            const TRect drawn = FOwner.FDrawn;
            FOwner.FDrawn = TRect{};
            if (drawn.Width() <= 0)
                return false;
            areas.push_back(drawn);
            return true;
        }
        // Drawing happens only in idles, never while the caller sleeps.
        void Wait(double ms) override { FOwner.FClock.WaitMs(ms); }

    private:
        TFakeEditor& FOwner;
    };

    static TRect Union(const TRect& a, const TRect& b)
    {
        if (a.Width() <= 0)
            return b;
        return TRect{std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                     std::max(a.Bottom, b.Bottom)};
    }

    void Update()
    {
        FClock.Now += FIdleCost;
        ++FIdles;
        if (!FPending)
            return;
        bool show = !FLateWrite;
        switch (show ? TLate::Now : FSpec.Kind) {
        case TLate::Now: show = true; break;
        case TLate::Idles: show = FIdles >= FSpec.N; break;
        case TLate::Ms: show = FClock.Now - FSetAt >= FSpec.Ms; break;
        case TLate::Timer: {
            // Ticks at whole multiples of the period.
            const double lastTick = std::floor(FClock.Now / FSpec.Ms) * FSpec.Ms;
            show = lastTick > FSetAt;
            break;
        }
        case TLate::Staged: show = FIdles >= FSpec.N; break;
        }
        if (show) {
            for (int i = 0; i < kParams; ++i)
                Shown[i] = Written[i];
            FPending = false;
        }
    }
    void Paint(TBitmap* bmp) const
    {
        bmp->SetSize(kWidth, kHeight);
        for (int32_t y = 0; y < kHeight; ++y) {
            uint32_t* row = bmp->ScanLine(y);
            for (int32_t x = 0; x < kWidth; ++x)
                row[x] = kBack;
        }
        for (int32_t p = 0; p < kParams; ++p) {
            const TRect& a = kArea[p];
            for (int32_t y = a.Top; y < a.Bottom; ++y) {
                // A staged repaint has drawn the first FIdles/N of the rows.
                const bool fresh =
                    !FPending || (FSpec.Kind == TLate::Staged && (y - a.Top) * FSpec.N < FIdles * (a.Bottom - a.Top));
                const int look = Look(p, fresh ? Written[p] : Shown[p]);
                for (int32_t x = a.Left; x < a.Right; ++x)
                    bmp->ScanLine(y)[x] = LookColor(p, look);
            }
        }
        if (FAnimated) {
            const uint32_t c = 0x00808080u + static_cast<uint32_t>(FClock.Now / 7.0) * 0x010203u;
            for (int32_t y = kCorner.Top; y < kCorner.Bottom; ++y)
                for (int32_t x = kCorner.Left + (y % 3); x < kCorner.Right; ++x)
                    bmp->ScanLine(y)[x] = c;
        }
        if (Walker) {
            const int32_t span = kWalkBand.Width() - 4;
            const int32_t t = static_cast<int32_t>(FClock.Now / 100.0) % (2 * span);
            const int32_t x0 = kWalkBand.Left + (t < span ? t : 2 * span - t);
            for (int32_t y = kWalkBand.Top; y < kWalkBand.Bottom; ++y)
                for (int32_t x = x0; x < x0 + 4; ++x)
                    bmp->ScanLine(y)[x] = 0x00E0E0E0u;
        }
        if (Anew) {
            for (int32_t y = kAnew.Top; y < kAnew.Bottom; ++y)
                for (int32_t x = kAnew.Left; x < kAnew.Right; ++x)
                    bmp->ScanLine(y)[x] = 0x00A00000u + ((FWrites * 2654435761u + uint32_t(x * 31 + y)) & 0xFFFFu);
        }
    }

    TFakeClock& FClock;
    TLateSpec FSpec;
    bool FAnimated;
    double FIdleCost;
    TReports FReports;
    TDamage FDamage;
    TRect FDrawn;
    TBitmap FShown, FAfter;
    double FSetAt = 0.0;
    int FIdles = 0;
    bool FPending = false;
    bool FLateWrite = true;
    double FLastIdleAt = 0.0;
    bool FWriteIdle = false;
    uint32_t FWrites = 0;
};

} // namespace vltest::settle
