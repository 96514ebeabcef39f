#include "PlugInCheck.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "Exceptions.h"
#include "Forms.h"
#include "Numbers.h"
#include "SLV_VSTHost.h"
#include "Timer.h"
#include "VLmain.h"

namespace vl {

namespace {

// The parent looks at the child this often (and lets the window handle
// its messages in between).
constexpr int32_t kPollMs = 10;
// The longest time-out the variable takes: a day.
constexpr double kMaxTimeoutSeconds = 86400.0;

// The child's lines.
constexpr const char* kStepLine = "step\t";
constexpr const char* kFailLine = "fail\t";
constexpr const char* kOkLine = "ok";

std::string FormatSeconds(double s)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%g s", s);
    return buffer;
}

// What the user is told the child was doing in `step`.
std::string StepText(const std::string& step)
{
    if (step == "idle")
        return "while its editor was idled";
    if (step == "param")
        return "when a parameter was set";
    if (step == "close")
        return "while it was closed";
    return "while loading";
}

} // namespace

bool ParseCheckTimeout(const std::string& text, double& seconds)
{
    double s = 0.0;
    if (!ParseDouble(text, s) || !(s >= 0.0) || s > kMaxTimeoutSeconds)
        return false;
    seconds = s;
    return true;
}

TPlugInCheckSettings WindowPlugInCheck(std::string& warning)
{
    warning.clear();
    TPlugInCheckSettings s;
    s.Enabled = true;
    s.Program = SelfExecutable();
    if (const char* value = std::getenv(kCheckTimeoutVariable); value != nullptr && *value != '\0') {
        double seconds = 0.0;
        if (!ParseCheckTimeout(value, seconds))
            warning = std::string(kCheckTimeoutVariable) + "=" + value + " is no number of seconds from 0 to " +
                      FormatSeconds(kMaxTimeoutSeconds) + "; the trial run of a plug-in keeps its time-out of " +
                      FormatSeconds(s.TimeoutSeconds);
        else if (seconds == 0.0)
            s.Enabled = false;
        else
            s.TimeoutSeconds = seconds;
    }
    return s;
}

std::string CheckFailureText(const std::string& step, const TProcessExit& exit, double timeoutSeconds)
{
    std::string how;
    if (!exit.Ended)
        how = "did not answer within " + FormatSeconds(timeoutSeconds);
    else
        how = DescribeUnexpectedExit(exit);
    // Before the plug-in was touched it is the program that failed, not
    // the plug-in.
    if (step == "start")
        return "The plug-in could not be tried in a separate process: the program started for it " + how +
               " before loading it";
    return "The plug-in " + how + " " + StepText(step);
}

TPlugInCheckResult CheckPlugIn(const TPlugInCheckSettings& settings, const std::string& plugIn,
                               const std::function<bool()>& between)
{
    TPlugInCheckResult result;
    TChildProcess child;
    std::string error;
    if (!child.Start(settings.Program, {kCheckWorkerFlag, plugIn, std::to_string(settings.IdleMs)}, error)) {
        result.Message = "The plug-in could not be tried in a separate process: " + error;
        return result;
    }
    std::string step = "start";
    std::string pending;
    double lastHeard = SteadyMs();
    for (;;) {
        // The exit first, then everything it wrote before it: a verdict
        // written just before the end still counts.
        const TProcessExit exit = child.Poll();
        child.ReadAvailable(pending);
        const bool gotLine = pending.find('\n') != std::string::npos;
        for (std::string line; TakeLine(pending, line);) {
            if (line == kOkLine) {
                result.Outcome = TPlugInCheckOutcome::coPassed;
                return result; // the child's destructor ends and collects it
            }
            if (line.rfind(kFailLine, 0) == 0) {
                result.Message = line.substr(std::string(kFailLine).size());
                return result;
            }
            if (line.rfind(kStepLine, 0) == 0)
                step = line.substr(std::string(kStepLine).size());
        }
        if (gotLine)
            lastHeard = SteadyMs();
        if (exit.Ended) {
            result.Message = CheckFailureText(step, exit, settings.TimeoutSeconds);
            return result;
        }
        // The program's own start (no plug-in code yet) has at least the
        // default time, whatever short time-out the plug-in's steps have.
        const double limit =
            step == "start" ? std::max(settings.TimeoutSeconds, kDefaultCheckTimeoutSeconds) : settings.TimeoutSeconds;
        if (SteadyMs() - lastHeard > limit * 1000.0) {
            child.Kill();
            result.Message = CheckFailureText(step, TProcessExit{}, limit);
            return result;
        }
        if (between && !between()) {
            child.Kill();
            result.Outcome = TPlugInCheckOutcome::coCancelled;
            return result;
        }
        SleepMs(kPollMs);
    }
}

namespace {

// The child's steps over the window's plug-in.
class TCheckWorker {
public:
    TCheckWorker(const std::string& plugIn, int32_t idleMs) : FPlugIn(plugIn), FIdleMs(idleMs) {}

    int Run(char* program)
    {
        Step("start");
        std::string plugInArg = FPlugIn;
        char* args[] = {program, plugInArg.data(), nullptr};
        Application->Initialize(2, args);
        Application->OnException = [this](TPersistent*, const std::exception& e) {
            if (FFailure.empty())
                FFailure = e.what();
        };
        // The window's own start-up load (FormCreate loads the first
        // argument), in a window that is never shown.
        Step("load");
        Application->CreateForm<TFmVorlatch>(&FmVorlatch);
        if (FFailure.empty() && FmVorlatch->LoadedPlugInFileName().empty())
            FFailure = "File " + FPlugIn + " does not exists";
        if (!FFailure.empty())
            return Fail();
        // The steps below idle the editor themselves.
        if (auto* timer = dynamic_cast<TTimer*>(FmVorlatch->FindComponent("IdleTimer")))
            timer->SetEnabled(false);
        TCustomVstPlugIn* plugIn = (*FmVorlatch->VstHost)[0];

        Step("idle");
        for (const double end = SteadyMs() + FIdleMs;;) {
            plugIn->IdleEditor();
            plugIn->IdlePlugIn();
            Application->ProcessMessages();
            if (!StillClean(*plugIn))
                return Fail();
            if (SteadyMs() >= end)
                break;
            SleepMs(10);
        }

        Step("param");
        if (plugIn->numParams() > 0) {
            const float before = plugIn->GetParameter(0);
            plugIn->SetParameter(0, before < 0.5f ? 1.0f : 0.0f);
            plugIn->GetParameter(0);
            plugIn->IdleEditor();
            Application->ProcessMessages();
            if (!StillClean(*plugIn))
                return Fail();
        }

        // Faults while it closes are the plug-in's and go unreported, as
        // the window lets them go when it unloads a plug-in.
        Step("close");
        plugIn->Unload();
        plugIn->TakeFault();
        Application->ProcessMessages();
        FChannel.WriteLine(kOkLine);
        Application->Finalize();
        return 0;
    }

private:
    void Step(const char* name) { FChannel.WriteLine(std::string(kStepLine) + name); }

    // False (with the failure noted) when the guards caught a fault or a
    // handler failed.
    bool StillClean(TCustomVstPlugIn& plugIn)
    {
        const std::string fault = plugIn.TakeFault();
        if (FFailure.empty())
            FFailure = fault;
        return FFailure.empty();
    }

    int Fail()
    {
        // One line, whatever the text holds.
        for (char& c : FFailure)
            if (c == '\n' || c == '\r')
                c = ' ';
        FChannel.WriteLine(kFailLine + FFailure);
        // The plug-in's state is unknown: no closing calls into it. The
        // parent ends this process once it has read the line.
        std::fflush(nullptr);
        std::_Exit(1);
    }

    std::string FPlugIn;
    int32_t FIdleMs = 0;
    std::string FFailure;
    TParentChannel FChannel;
};

} // namespace

int RunCheckWorker(const std::vector<std::string>& args, char* program)
{
    int32_t idleMs = 0;
    if (args.size() != 3 || args[0] != kCheckWorkerFlag || !ParseInt32(args[2], idleMs) || idleMs < 0) {
        std::fprintf(stderr, "usage: vorlatch %s PLUGIN IDLE_MS (an internal mode of the window)\n", kCheckWorkerFlag);
        return 2;
    }
    EndAtOnceOnCrash();
    TCheckWorker worker(args[1], idleMs);
    return worker.Run(program);
}

} // namespace vl
