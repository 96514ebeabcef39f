// One grab's settling set-up: the editor's self-changing areas, the quiet
// time Q and the step the sweeps use, shared by "Grab Knobs..." and the
// batch grab.
//
// Prepare() (once, before the first sweep): unless Q is 0, watches the
// editor for self-changing pixels (AnimationMask.h); unless Q was given,
// the first few parameters swept calibrate it (Settle.h) on their own
// steps right before their sweeps (BeforeSweep). Sweep() is then the step to sweep
// with: the plain source when Q is 0 (the grab exactly as without
// settling, two sweeps per parameter), else the source with its animated
// areas frozen, settled with Q, one sweep per parameter (SingleSweep.h).
// The mask grows as the grab finds more: areas the calibration or a
// parameter's sweep saw change whose picture did not come back when the
// same value was written again (an animation that walked on, a display
// that renders differently every time) are masked too, for the sweep at
// hand (its record is frozen again, Recheck) and every one after it.
//
// Threads: the user-interface thread only; lives for one grab.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AnimationMask.h"
#include "Settle.h"
#include "SingleSweep.h"
#include "SparseSweep.h"

namespace vl {

struct TSettleSettings {
    // Q in milliseconds: < 0 calibrate (the default), 0 no settling (the
    // plain sweep), > 0 use this Q.
    double QuietMs = -1.0;
    double CapMs = 2000.0;
    double PollMs = 2.0;
    bool WatchAnimation = true;
    TAnimationWatchOptions Watch;
    TCalibrationOptions Calibration;
    // A calibration that needs a Q above RewatchAboveMs, or sees a jump that
    // never settles, watches for RewatchMs more and calibrates again.
    double RewatchAboveMs = 150.0;
    double RewatchMs = 4000.0;
    // After each live sweep the first and the last value are written again,
    // twice each, and left quiet this long; changed areas whose picture
    // differs between the two times are masked from then on (Recheck), and
    // so are changed areas that touch a masked one. 0: no check. An editor
    // that is Still() is left only its settling time each time instead.
    double RecheckQuietMs = 300.0;
    // A still editor's calibration ends after this many jumps, each drawn
    // wholly within its write (TCalibrationOptions::AtOnceJumps; 0: never).
    int32_t AtOnceJumps = 3;
    // With Q 0: Prepare waits for the editor's first paint and stillness
    // (WaitForFirstPaint), so that the first sweep's reference is not taken
    // before it; the window's editor has long been so when "Grab Knobs..."
    // is clicked, and its plain grab stays the plain step call for call.
    // (With settling on, the watch waits so anyway.)
    bool WaitForPaint = false;
    // Settle only the steps that can change (SparseSweep.h) instead of
    // every step; the batch grab's way. The window sweeps every step.
    bool Sparse = false;
    TSparseOptions SparseOptions;
};

class TSettleSession : public TSweepCheck {
public:
    TSettleSession(TSettleSource& source, int32_t paramCount, const TSettleSettings& settings,
                   TSettleClock& clock = SteadyClock());

    void Prepare();
    TSweepStep& Sweep();
    // After parameter `index`'s live sweep, recorded in `record` (see
    // RecheckQuietMs); true when it masked more and froze the record again,
    // or found changes that the parameter's own writes did not cause (some
    // other part repainted during the sweep) and gave those pixels their
    // picture of now at every step.
    // The parameter ends at the last sweep value, as after the sweep.
    bool Recheck(int32_t index, TSweepRecord& record) override;
    // With Sparse on (and settling on): parameter `index`'s record from a
    // sparse sweep (RecordSparse); else false, the live sweep is recorded.
    bool Record(int32_t index, TSweepRecord& record) override;
    // Steps looked at and settled by the sparse sweeps so far.
    const TSparseStats& SparseTotals() const { return FSparse; }
    // The source the sweeps look through (animated areas frozen, if any),
    // for looking again outside a sweep.
    TSettleSource& Source() { return FMasked ? static_cast<TSettleSource&>(*FMasked) : FSource; }
    // True when each parameter is swept once (settling is on).
    bool SingleSweep() const { return FQuietMs > 0.0; }
    double QuietMs() const { return FQuietMs; }
    // The quiet time once a step's picture has changed (QuietMs when given).
    double AfterChangeMs() const { return FAfterChangeMs; }

    const TAnimationMask& Mask() const { return FWatch.Mask; }
    // Masks `area` from the next sweep on (an area another worker of the
    // same plug-in found); nothing when settling is off. True when it was
    // not masked already.
    bool ShareArea(const TRect& area);
    const TCalibration& Calibration() const { return FCalibration; }
    bool Calibrated() const { return FCalibrated; }
    const TSettleStats* Stats() const;
    // Areas masked by Recheck after the sweeps (also in Mask()).
    int32_t RecheckedAreas() const { return FRecheckedAreas; }
    // A few lines on what was found (self-changing areas, Q), for the
    // batch grab's report; empty when settling is off.
    std::vector<std::string> Report() const;

    // True while the editor's drawing is reported and has all been the
    // answer to writes: nothing drawn during the watch (not even the same
    // picture again), nothing masked, every drawing in a sweep seen within
    // the step that wrote its value (none after the step was over), and
    // no change the reports missed. Such an editor has no self-changing
    // area for a long wait to find: Recheck writes its values again with
    // the sweep's settling times instead of RecheckQuietMs, its calibration
    // ends early once it shows an editor that paints as it is idled
    // (AtOnceJumps), and the parameters calibrated after the first one are
    // calibrated on their big jumps only (TCalibrationOptions::BigJumpsOnly). Once anything is
    // drawn unasked it stays false for the rest of the grab.
    bool Still() const;

    // Before parameter `index` is swept (the sweep step does it when a
    // knob search begins): the first Calibration.Parameters parameters
    // swept calibrate Q on their own steps, so that no other parameter is
    // written (a calibration that jumped others would leave traces of its
    // own in some editors' pictures).
    void BeforeSweep(int32_t index);

private:
    // The settling step as the sweeps see it: it stays while the settling
    // step behind it is made anew after a calibration.
    class TGate : public TSweepStep {
    public:
        explicit TGate(TSettleSession& session) : FSession(session) {}
        TRect EditorBounds() override { return FSession.FSettling->EditorBounds(); }
        void BeginSweep(TSweepPhase phase, int32_t index) override;
        void Step(int32_t index, int32_t step, float value, TBitmap* capture) override
        {
            FSession.FSettling->Step(index, step, value, capture);
        }
        void Pump() override { FSession.FSettling->Pump(); }

    private:
        TSettleSession& FSession;
    };

    void Calibrate(TSettleSource& one);
    void MakeSettlingStep();

    TSettleSource& FSource;
    int32_t FParamCount;
    TSettleSettings FSettings;
    TSettleClock& FClock;
    double FQuietMs = 0.0;
    double FAfterChangeMs = 0.0;
    bool FPrepared = false;
    bool FCalibrated = false;
    bool FRewatched = false;
    int32_t FRecheckedAreas = 0;
    int32_t FForeignSweeps = 0;
    int32_t FQuickRechecks = 0; // rechecks with the settling times (Still)
    TSparseStats FSparse;
    int32_t FSparseSweeps = 0;
    int32_t FEveryStep = 0; // sparse sweeps that settled every step because settling was cheap
    TDetectorTrust FTrust = TDetectorTrust::dtUnknown;
    bool FUnrepeatable = false;
    bool FByDamage = true;    // settle by the editor's drawing reports where it has them
    bool FUnreported = false; // the calibration found them missing a change
    TAnimationWatch FWatch;
    TCalibration FCalibration;
    std::unique_ptr<TMaskedSource> FMasked;
    std::unique_ptr<TSettlingStep> FSettling;
    TGate FGate{*this};
    TSettleStats FStatsBefore; // of the settling steps made before FSettling
    mutable TSettleStats FStatsAll;
    int32_t FCalibrationsLeft = 0;
    std::set<int32_t> FCalibratedParams;
};

} // namespace vl
