// Settling: letting an editor finish repainting before its picture counts.
//
// Most editors do not repaint on the one idle a sweep step gives them: some
// need a second idle, some repaint some milliseconds after the value was
// written, some only on a redraw timer. A settling step therefore idles and
// captures again after the plain step until the picture has stayed the
// same for a quiet time Q (once it has changed: for a shorter time since
// its last change), or a cap is reached, and hands on that last picture.
// Both times come from a calibration before the sweeps: a few jumps and
// small steps on a few parameters, each watched for a long quiet time;
// Q = max(floor, factor x the slowest first change seen). Q = 0 is the
// plain step, unchanged.
//
// Threads: the user-interface thread only, like the steps it wraps. Order:
// (watch for self-changing pixels, AnimationMask.h), calibrate, then the
// sweeps through a TSettlingStep.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "KnobGrab.h"

namespace vl {

// A sweep step that can also look again without writing a value. The
// window's source drives the plug-in in slot 0; tests give sources that
// paint known pictures late on purpose.
class TSettleSource : public TSweepStep {
public:
    // Idles the editor, then the plug-in, runs one pass of the message loop
    // and captures the editor's picture into `capture`; no value is written.
    virtual void Refresh(TBitmap* capture) = 0;
    // The parameter's value as the plug-in reports it now.
    virtual float ParameterValue(int32_t index) = 0;
};

// Milliseconds on a steady clock, and waiting. Tests give a clock of their
// own so that no test depends on the machine's speed.
class TSettleClock {
public:
    virtual ~TSettleClock() = default;
    virtual double NowMs() = 0;
    virtual void WaitMs(double ms) = 0;
};

// The process's steady clock (shared, stateless).
TSettleClock& SteadyClock();

struct TSettleTiming {
    double QuietMs = 0.0; // unchanged this long since the step began: settled
    // Once the picture has changed in this step, unchanged this long since
    // the last change is enough (<= 0: QuietMs). A repaint that has begun
    // goes on at the pace of its own parts, not at the pace of the first.
    double AfterChangeMs = 0.0;
    double CapMs = 2000.0; // never wait longer than this for one picture
    double PollMs = 2.0;   // pause between two looks
    // A settling step that sees a first change later than QuietMs / Grow
    // (or changes further apart than AfterChangeMs / Grow) raises the time
    // to Grow x that for the steps after it, up to GrowCeilingMs. 0: never.
    double Grow = 0.0;
    double GrowCeilingMs = 500.0;
};

struct TSettleOutcome {
    bool Settled = true;        // false: the cap was reached while still changing
    double LastChangeMs = 0.0;  // after the first capture; 0 when nothing changed
    double FirstChangeMs = 0.0; // after the first capture; 0 when nothing changed
    double LargestGapMs = 0.0;  // longest time between two changes
    int32_t Looks = 0;          // refreshes made
};

// One change seen while settling: when (ms after the first capture) and
// where (the changed pixels' bounding box).
struct TChangeEvent {
    double AtMs = 0.0;
    TRect Box;
};

// What a settling saw, when asked for.
struct TSettleTrace {
    TBitmap Changes;                  // every pixel that changed between two looks (kept across calls)
    std::vector<TChangeEvent> Events; // this call's changes, in order (cleared by each call)
};

// Given `capture` holding the picture just taken, looks again (Refresh)
// every PollMs until the picture has been unchanged for QuietMs since the
// first capture, or for AfterChangeMs since its last change once it has
// changed, or CapMs have passed; `capture` ends with the last picture.
// Every decision follows a fresh look, so a late repaint is seen also when
// the thread was held up for longer than QuietMs. QuietMs <= 0: nothing.
// `trace`, when given, gets what changed (TSettleTrace).
TSettleOutcome SettlePicture(TSettleSource& source, TBitmap* capture, const TSettleTiming& timing, TSettleClock& clock,
                             TSettleTrace* trace = nullptr);

struct TSettleStats {
    int64_t Steps = 0;      // steps settled
    int64_t Looks = 0;      // extra refreshes in all
    int64_t Capped = 0;     // steps that reached the cap
    double SlowestMs = 0.0; // latest last change seen in a settled step
    int64_t Raised = 0;     // steps after which the quiet times were raised
};

// A sweep step that settles every picture of the step it wraps. With
// QuietMs 0 it is the wrapped step, call for call.
class TSettlingStep : public TSweepStep {
public:
    TSettlingStep(TSettleSource& source, const TSettleTiming& timing, TSettleClock& clock = SteadyClock());

    TRect EditorBounds() override { return FSource.EditorBounds(); }
    void BeginSweep(TSweepPhase phase, int32_t index) override { FSource.BeginSweep(phase, index); }
    void Step(int32_t index, int32_t step, float value, TBitmap* capture) override;
    void Pump() override { FSource.Pump(); }

    const TSettleStats& Stats() const { return FStats; }
    // The times in use now (raised as the sweep went on, see Grow).
    const TSettleTiming& Timing() const { return FTiming; }

private:
    TSettleSource& FSource;
    TSettleTiming FTiming;
    TSettleClock& FClock;
    TSettleStats FStats;
};

struct TCalibrationOptions {
    double FloorMs = 25.0;            // Q never below this (a loaded machine renders GL editors late)
    double AfterChangeFloorMs = 15.0; // the quiet time after a change never below this
    double Factor = 1.5;              // Q = Factor x slowest settle seen
    double CeilingMs = 500.0;         // Q never above this
    double WatchQuietMs = 300.0;      // quiet time that ends one jump's watch
    double CapMs = 2000.0;            // one jump is watched at most this long
    double PollMs = 2.0;
    int32_t Parameters = 3; // parameters jumped, spread over the range
};

struct TCalibration {
    double QuietMs = 0.0;        // the Q to sweep with
    double AfterChangeMs = 0.0;  // the quiet time after a change
    double SlowestMs = 0.0;      // slowest settle (last change) seen in a jump that settled
    double SlowestFirstMs = 0.0; // slowest first change seen
    double LargestGapMs = 0.0;   // longest time between two changes of one jump
    int32_t Jumps = 0;           // jumps watched
    int32_t Capped = 0;          // jumps that never settled (not counted in Q)
};

// What a calibration saw: for UnrepeatableAreas (AnimationMask.h), and to
// summarize it again once some areas are known to change by themselves.
struct TCalibrationMaps {
    TSettleTrace Trace;   // Trace.Changes: pixels that changed during the jumps
    TBitmap Unrepeatable; // pixels that differ between the two pictures of a parameter at 0
    struct TJump {
        bool Settled = true;
        double DurationMs = 0.0;
        std::vector<TChangeEvent> Events;
    };
    std::vector<TJump> Jumps;
    void Clear()
    {
        Trace.Changes.SetSize(0, 0);
        Trace.Events.clear();
        Unrepeatable.SetSize(0, 0);
        Jumps.clear();
    }
};

// The parameters a calibration jumps: up to `wanted` indices spread evenly
// over 0..count-1, first and last included, ascending, no repeats.
std::vector<int32_t> CalibrationParameters(int32_t count, int32_t wanted);

// Jumps each chosen parameter to the last sweep value, to 0, to 0.5, two
// sweep-sized steps on from there, to the last value and 0 again and back
// to the value it had, watching every jump for its settle time, and
// derives Q = max(floor, factor x the slowest first change) and the quiet
// time after a change = max(its floor, factor x the longest gap between two
// changes of one jump), at most Q. The parameters end at the values they had before (written
// back and settled), so the sweeps see the editor as without calibration.
// The two pictures of 0 are compared for `maps`, when given.
TCalibration CalibrateQuiet(TSettleSource& source, int32_t paramCount, const TCalibrationOptions& options,
                            TSettleClock& clock = SteadyClock(), TCalibrationMaps* maps = nullptr);

// The calibration's figures from what its jumps saw, leaving out every
// change whose box `ignore` accepts (one inside a self-changing area): a
// jump whose other changes ended a watch's quiet time before it was cut
// off counts as settled.
TCalibration SummarizeCalibration(const TCalibrationMaps& maps, const TCalibrationOptions& options,
                                  const std::function<bool(const TRect&)>& ignore = {});

} // namespace vl
