/*
 * Creates and drops the native timer as the settings change: the setters go through UpdateTimer,
 * and ticks come back through PeerTimer.
 */
#include "Timer.h"

#include "GuiPeers.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner)
{}

TTimer::~TTimer()
{
    FPeer.reset();
}

void TTimer::SetEnabled(bool enabled)
{
    FEnabled = enabled;
    UpdateTimer();
}

void TTimer::SetInterval(int ms)
{
    FInterval = ms;
    UpdateTimer();
}

void TTimer::SetOnTimer(TNotifyEvent handler)
{
    OnTimer = std::move(handler);
    UpdateTimer();
}

void TTimer::UpdateTimer()
{
    // The old peer goes first, so a setter call restarts the interval even when the value is
    // unchanged.
    FPeer.reset();
    if (FEnabled && FInterval > 0 && OnTimer)
        FPeer = GuiBackend::CreateTimerPeer(this, FInterval);
}

void TTimer::PeerTimer()
{
    // A handler that runs the message loop gets no nested tick of its own.
    if (FInTimer || !FEnabled || !OnTimer)
        return;
    FInTimer = true;
    // Clears the flag even when the handler throws.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{FInTimer};
    OnTimer(this);
}
