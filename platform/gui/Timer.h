// A timer that raises OnTimer from the message loop every Interval
// milliseconds while Enabled (default True), Interval > 0 (default 1000)
// and OnTimer is set. The first call comes one interval after it starts;
// ticks that pile up while a handler runs are merged into one. OnTimer runs
// inside the application's guard. User-interface thread only.
#pragma once

#include <memory>

#include "Components.h"

class TTimerPeer;

class TTimer : public TComponent {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;
    std::string ClassName() const override { return "TTimer"; }

    bool Enabled() const { return FEnabled; }
    void SetEnabled(bool enabled);
    int Interval() const { return FInterval; }
    void SetInterval(int ms);
    // Setting the event through this starts the timer when it may run;
    // assigning OnTimer directly takes effect at the next Set* call.
    void SetOnTimer(TNotifyEvent handler);
    TNotifyEvent OnTimer;

    // For backends: one tick.
    void PeerTimer();

private:
    void UpdateTimer();
    bool FEnabled = true;
    bool FInTimer = false;
    int FInterval = 1000;
    std::unique_ptr<TTimerPeer> FPeer;
};
