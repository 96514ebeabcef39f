// A private X server for the batch grab on Linux: when DISPLAY is unset and
// Xvfb is installed, the batch entry starts one with -displayfd (the server
// picks a free display number and reports it), points DISPLAY at it, and
// stops it again when the session object goes away.
//
// Main thread only; Start before the window system is initialised, destroy
// after it has been shut down. On Windows the class does nothing. The server
// is a TChildProcess (Process.h).
#pragma once

#include <memory>
#include <string>

namespace vl {

class TChildProcess;

class TXvfbSession {
public:
    TXvfbSession();
    ~TXvfbSession();
    TXvfbSession(const TXvfbSession&) = delete;
    TXvfbSession& operator=(const TXvfbSession&) = delete;

    // True when nothing needs starting (DISPLAY is set, or not Linux).
    static bool DisplayAvailable();

    // Starts Xvfb and sets DISPLAY. Returns false with a reason in `error`
    // when Xvfb is missing or did not report a display in time (10 s).
    bool Start(std::string& error);

    // Stops the server started by Start (SIGTERM, up to 5 s for it to end,
    // then SIGKILL).
    void Stop();

    bool Running() const { return FServer != nullptr; }
    const std::string& Display() const { return FDisplay; }

private:
    std::unique_ptr<TChildProcess> FServer;
    std::string FDisplay;
};

} // namespace vl
