// The track bar. User-interface thread only.
//
// OnChange fires whenever the position actually changes, by the user or by
// the program (setting the same position again fires nothing).
#pragma once

#include "Controls.h"

enum TTrackBarOrientation { trHorizontal, trVertical };
enum TTickMark { tmBottomRight, tmTopLeft, tmBoth };
enum TTickStyle { tsNone, tsAuto, tsManual };

class TTrackBar : public TWinControl {
public:
    explicit TTrackBar(TComponent* owner);
    std::string ClassName() const override { return "TTrackBar"; }

    TTrackBarOrientation Orientation() const { return FOrientation; }
    void SetOrientation(TTrackBarOrientation o);
    int Min() const { return FMin; }
    int Max() const { return FMax; }
    int Position() const { return FPosition; }
    // A new range keeps Max >= Min (a Min above Max raises Max with it, a
    // Max below Min lowers Min) and clamps the position into it.
    void SetMin(int v);
    void SetMax(int v);
    // Clamped into Min..Max; OnChange fires when the position changed.
    void SetPosition(int v);
    int Frequency() const { return FFrequency; }
    void SetFrequency(int f);
    TTickStyle TickStyle() const { return FTickStyle; }
    void SetTickStyle(TTickStyle s);
    TTickMark TickMarks() const { return FTickMarks; }
    void SetTickMarks(TTickMark m);
    int SelStart() const { return FSelStart; }
    int SelEnd() const { return FSelEnd; }
    void SetSelStart(int v) { FSelStart = v; }
    void SetSelEnd(int v) { FSelEnd = v; }
    int LineSize() const { return FLineSize; }
    void SetLineSize(int v);
    int PageSize() const { return FPageSize; }
    void SetPageSize(int v);

    TNotifyEvent OnChange;

    // For backends: the user moved the thumb.
    void PeerPositionChanged(int position) { SetPosition(position); }

private:
    void PushRange();
    TTrackBarOrientation FOrientation = trHorizontal;
    int FMin = 0, FMax = 10, FPosition = 0;
    int FFrequency = 1;
    TTickStyle FTickStyle = tsAuto;
    TTickMark FTickMarks = tmBottomRight;
    int FSelStart = 0, FSelEnd = 0;
    int FLineSize = 1, FPageSize = 2;
};
