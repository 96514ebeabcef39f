// Settling: letting an editor finish repainting before its picture counts.
//
// Most editors do not repaint on the one idle a sweep step gives them: some
// need a second idle, some repaint some milliseconds after the value was
// written, some only on a redraw timer. A settling step therefore waits
// after the plain step until the editor has stayed still for a quiet time Q
// (once it has changed: for a shorter time since its last change), or a cap
// is reached, and hands on that last picture. Both times come from a
// calibration before the sweeps: a few jumps and small steps on a few
// parameters, each watched for a long quiet time; Q = max(floor, factor x
// the slowest first change seen). Q = 0 is the plain step, unchanged.
//
// Two ways to see change. When the source reports the editor's drawing
// (TDamageSignal: the window system tells what was drawn where), the step
// sleeps between idles until drawing is reported, captures only the drawn
// areas, and its times are those of the drawing: a step whose repaint came
// within the step is over after one quiet idle. Without such reports it
// captures the whole editor every PollMs and compares.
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

// The editor's drawing as the window system reports it.
class TDamageSignal {
public:
    virtual ~TDamageSignal() = default;
    // Appends the areas drawn since the last call (picture coordinates,
    // clipped to the picture) to `areas`; true when there were any. Drawing
    // sent before the call is reported by it.
    virtual bool Take(std::vector<TRect>& areas) = 0;
    // Sleeps until drawing is reported or `ms` have passed.
    virtual void Wait(double ms) = 0;
};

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
    // The editor's drawing reports, or nullptr when there are none.
    virtual TDamageSignal* Damage() { return nullptr; }
    // Refresh without the capture (idle, idle, one message-loop pass).
    virtual void Idle();
    // Captures only `area` (picture coordinates) into `capture`, which has
    // the picture's size; the rest of it stays. No idle.
    virtual void CaptureArea(TBitmap* capture, const TRect& area);
    // Step without the capture: `capture` keeps what it holds (the picture
    // before the write), for a caller that captures what is reported drawn.
    // By default the step itself (captures all).
    virtual void Write(int32_t index, int32_t step, float value, TBitmap* capture)
    {
        Step(index, step, value, capture);
    }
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
    // With drawing reports, the times above are those of the drawing:
    // QuietMs the wait for a first drawing, AfterChangeMs the quiet after
    // the last. False: always look at pictures.
    bool ByDamage = true;
    // With drawing reports: drawing done within the plain step is the
    // editor's answer to the write even when it changes nothing (an editor
    // that repaints as it is idled and showed the same picture again), so
    // the step ends one quiet idle later instead of waiting QuietMs for a
    // change. A settling step turns it off at the first sign of drawing
    // later than that (after a step was over, or later within one).
    bool DrawingAnswers = false;
};

struct TSettleOutcome {
    bool Settled = true;        // false: the cap was reached while still changing
    double LastChangeMs = 0.0;  // after the first capture; 0 when nothing changed
    double FirstChangeMs = 0.0; // after the first capture; 0 when nothing changed
    double LargestGapMs = 0.0;  // longest time between two changes
    int32_t Looks = 0;          // refreshes made (with drawing reports: looks at drawn areas)
    bool ByDamage = false;      // the times are those of reported drawing
    bool Drawn = false;         // with drawing reports: a drawing changed the picture (FirstChangeMs: the first)
    // With drawing reports: none came, yet the picture had changed (the
    // reports miss this editor's drawing); `capture` holds the new picture.
    bool Unreported = false;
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
    // With drawing reports: this call's reported drawing, in order, each
    // with the bounding box of its areas (cleared by each call).
    std::vector<TChangeEvent> Drawn;
};

// Given `capture` holding the picture just taken, looks again (Refresh)
// every PollMs until the picture has been unchanged for QuietMs since the
// first capture, or for AfterChangeMs since its last change once it has
// changed, or CapMs have passed; `capture` ends with the last picture.
// Every decision follows a fresh look, so a late repaint is seen also when
// the thread was held up for longer than QuietMs. QuietMs <= 0: nothing.
// `trace`, when given, gets what changed (TSettleTrace). When the source
// reports drawing (and timing.ByDamage), it instead idles every PollMs,
// sleeping in between until drawing is reported, and looks only at the
// drawn areas: settled once no drawing has changed the picture for QuietMs
// since the first capture, or for AfterChangeMs since the last change; the
// drawing that came during the plain step counts as at 0 ms, and drawing
// that changes nothing (an animation masked, the same picture redrawn)
// does not count. `scratch`, when
// given, is reused for the picture before (no allocation per call).
TSettleOutcome SettlePicture(TSettleSource& source, TBitmap* capture, const TSettleTiming& timing, TSettleClock& clock,
                             TSettleTrace* trace = nullptr, TBitmap* scratch = nullptr);

struct TSettleStats {
    int64_t Steps = 0;      // steps settled
    int64_t Looks = 0;      // extra refreshes in all
    int64_t Capped = 0;     // steps that reached the cap
    double SlowestMs = 0.0; // latest last change seen in a settled step
    int64_t Raised = 0;     // steps after which the quiet times were raised
    // With drawing reports: steps whose picture was changed by drawing that
    // came only once they were over (seen when the next step began; the
    // times are raised).
    int64_t Late = 0;
    int64_t ByDamage = 0; // steps settled by drawing reports
    // Steps whose picture changed without a report; after the first the
    // step looks at pictures (Timing().ByDamage is false).
    int64_t Unreported = 0;
    // With drawing reports: steps that found drawing done after the step
    // before them in the sweep was over, whether it changed the picture or
    // not (Late counts those that did).
    int64_t DrawnAfter = 0;

    // Adds the figures of `other` (the slowest is the larger of the two).
    TSettleStats& operator+=(const TSettleStats& other);
};

// A sweep step that settles every picture of the step it wraps. With
// QuietMs 0 it is the wrapped step, call for call. With drawing reports,
// after the first step of a sweep it writes without capturing and starts
// from its own copy of the last picture, capturing only what is reported
// drawn since (a step that reports nothing is checked whole).
class TSettlingStep : public TSweepStep {
public:
    TSettlingStep(TSettleSource& source, const TSettleTiming& timing, TSettleClock& clock = SteadyClock());

    TRect EditorBounds() override { return FSource.EditorBounds(); }
    void BeginSweep(TSweepPhase phase, int32_t index) override
    {
        FLastStart = -1.0;
        FHavePicture = false;
        FSource.BeginSweep(phase, index);
    }
    void Step(int32_t index, int32_t step, float value, TBitmap* capture) override;
    void Pump() override { FSource.Pump(); }

    const TSettleStats& Stats() const { return FStats; }
    // The times in use now (raised as the sweep went on, see Grow).
    const TSettleTiming& Timing() const { return FTiming; }

private:
    void Raise(double firstMs, double gapMs);

    TSettleSource& FSource;
    TSettleTiming FTiming;
    TSettleClock& FClock;
    TSettleStats FStats;
    TBitmap FScratch;
    std::vector<TRect> FAreas;
    std::vector<uint32_t> FLateWords;
    double FLastStart = -1.0; // when the last step settled by drawing began settling
    double FLastEnd = -1.0;   // ... and when it was over
    TSettleOutcome FLast;
    TBitmap FPicture;          // the last step's picture, when settled by drawing
    bool FHavePicture = false; // FPicture is this sweep's last picture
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
    // With drawing reports the times are taken from the drawing, which is
    // seen as it happens, so the floors can be far lower: an editor that
    // draws within the step then costs a quiet idle per step.
    double DamageFloorMs = 3.0;
    double DamageAfterChangeFloorMs = 0.5;
    bool ByDamage = true; // use drawing reports when the source has them
    // Only the jumps to the last value, to 0 and back to the value before
    // (that one left out when it is 0 already): for a parameter of an
    // editor calibrated fully before, looking for a control that repaints
    // more slowly than those seen. The two pictures of 0 are not compared.
    bool BigJumpsOnly = false;
    // > 0: once this many jumps in a row, from the first, were each drawn
    // wholly within the write itself (reported drawing, nothing drawn later
    // in the watch), the rest are left out but the one back to the value
    // before: an editor that paints as it is idled. A timer or a thread that
    // draws is seen late in some jump and gets them all. 0: every jump.
    int32_t AtOnceJumps = 0;
};

struct TCalibration {
    double QuietMs = 0.0;        // the Q to sweep with
    double AfterChangeMs = 0.0;  // the quiet time after a change
    double SlowestMs = 0.0;      // slowest settle (last change) seen in a jump that settled
    double SlowestFirstMs = 0.0; // slowest first change seen
    double LargestGapMs = 0.0;   // longest time between two changes of one jump
    int32_t Jumps = 0;           // jumps watched
    int32_t Capped = 0;          // jumps that never settled (not counted in Q)
    bool ByDamage = false;       // the times are those of reported drawing
    bool Unreported = false;     // reports missed a change: calibrated on pictures
    // Every jump changed the picture by drawing done within its write alone
    // (reported; nothing drawn later in its watch).
    bool AtOnce = false;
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
        std::vector<TChangeEvent> Drawn; // with drawing reports
    };
    std::vector<TJump> Jumps;
    bool ByDamage = false; // the jumps were watched by drawing reports
    void Clear()
    {
        Trace.Changes.SetSize(0, 0);
        Trace.Events.clear();
        Trace.Drawn.clear();
        Unrepeatable.SetSize(0, 0);
        Jumps.clear();
        ByDamage = false;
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
// changes of one jump), at most Q. With drawing reports the times are those
// of the drawing and the floors DamageFloorMs and DamageAfterChangeFloorMs.
// The parameters end at the values they had before (written back and
// settled), so the sweeps see the editor as without calibration.
// The two pictures of 0 are compared for `maps`, when given.
// BigJumpsOnly: the last value, 0 and back, nothing else; AtOnceJumps: an
// editor that paints at once is left the rest of the jumps (see there).
TCalibration CalibrateQuiet(TSettleSource& source, int32_t paramCount, const TCalibrationOptions& options,
                            TSettleClock& clock = SteadyClock(), TCalibrationMaps* maps = nullptr);

// The calibration's figures from what its jumps saw, leaving out every
// change whose box `ignore` accepts (one inside a self-changing area): a
// jump whose other changes ended a watch's quiet time before it was cut
// off counts as settled.
TCalibration SummarizeCalibration(const TCalibrationMaps& maps, const TCalibrationOptions& options,
                                  const std::function<bool(const TRect&)>& ignore = {});

} // namespace vl
