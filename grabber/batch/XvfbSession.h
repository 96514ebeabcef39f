// A private X server for the batch grab on Linux: when DISPLAY is unset and
// Xvfb is installed, the batch entry starts one with -displayfd (the server
// picks a free display number and reports it), points DISPLAY at it, and
// stops it again when the session object goes away.
//
// Main thread only; Start before the window system is initialised, destroy
// after it has been shut down. On Windows the class does nothing.
#pragma once

#include <string>
#include <vector>

namespace vl {

class TXvfbSession {
public:
    TXvfbSession() = default;
    ~TXvfbSession();
    TXvfbSession(const TXvfbSession&) = delete;
    TXvfbSession& operator=(const TXvfbSession&) = delete;

    // True when nothing needs starting (DISPLAY is set, or not Linux).
    static bool DisplayAvailable();

    // Starts Xvfb and sets DISPLAY. Returns false with a reason in `error`
    // when Xvfb is missing or did not report a display in time (10 s).
    bool Start(std::string& error);

    // Stops the server started by Start (SIGTERM, then waits for it).
    void Stop();

    // Runs `program` with `args` (args[0] is its name) as a child process
    // that sees DISPLAY, waits for it and returns its exit code (1 when it
    // could not be started or ended by a signal).
    static int RunChild(const std::string& program, const std::vector<std::string>& args);

    bool Running() const { return FPid > 0; }
    const std::string& Display() const { return FDisplay; }

private:
    long FPid = 0;
    std::string FDisplay;
};

} // namespace vl
