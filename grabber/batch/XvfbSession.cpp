#include "XvfbSession.h"

#include <cstdlib>

#include "Process.h"

namespace vl {

namespace {

// How long Xvfb may take to report its display, and to end when asked.
constexpr int32_t kReportMs = 10000;
constexpr int32_t kStopGraceMs = 5000;

} // namespace

bool TXvfbSession::DisplayAvailable()
{
#ifdef _WIN32
    return true;
#else
    const char* d = std::getenv("DISPLAY");
    return d != nullptr && *d != '\0';
#endif
}

TXvfbSession::TXvfbSession() = default;

TXvfbSession::~TXvfbSession()
{
    Stop();
}

bool TXvfbSession::Start(std::string& error)
{
#ifdef _WIN32
    error = "no private X server on this platform";
    return false;
#else
    if (Running())
        return true;
    const std::string xvfb = FindOnPath("Xvfb");
    if (xvfb.empty()) {
        error = "DISPLAY is not set and Xvfb is not installed";
        return false;
    }
    // The server picks a free display and writes its number to its standard
    // output; what it says on standard error is of no use here.
    auto server = std::make_unique<TChildProcess>();
    TChildOptions options;
    options.StdErr = TChildStdErr::ceDiscarded;
    std::string startError;
    if (!server->Start(xvfb, {"-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"}, startError,
                       options)) {
        error = "Xvfb: " + startError;
        return false;
    }
    std::string number;
    const double end = SteadyMs() + kReportMs;
    while (number.find('\n') == std::string::npos && SteadyMs() < end) {
        const bool open = server->ReadAvailable(number);
        if (!open || server->Poll().Ended)
            break;
        SleepMs(20);
    }
    const size_t eol = number.find('\n');
    number = eol == std::string::npos ? std::string() : number.substr(0, eol);
    if (!number.empty() && number.back() == '\r')
        number.pop_back();
    if (number.empty() || server->Poll().Ended) {
        error = "Xvfb did not report a display";
        server->Terminate(kStopGraceMs);
        return false;
    }
    FServer = std::move(server);
    FDisplay = ":" + number;
    ::setenv("DISPLAY", FDisplay.c_str(), 1);
    return true;
#endif
}

void TXvfbSession::Stop()
{
    if (FServer)
        FServer->Terminate(kStopGraceMs);
    FServer.reset();
}

} // namespace vl
