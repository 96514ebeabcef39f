/*
 * Turns the batch command line into one grab and an exit code. RunBatchGrab parses the arguments
 * and fixes the plug-in path, then takes one of two ways. With a display it enters the output
 * folder and lets TVorlatchBatch drive the window through load and grab in this process. Without
 * one it starts a private X server and runs this same program again with equivalent arguments.
 */
#include "BatchGrab.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <vector>

#include "Files.h"
#include "Forms.h"
#include "VLmain.h"
#include "XvfbSession.h"

namespace fs = std::filesystem;

namespace vl {

bool IsBatchGrab(int argc, char** argv)
{
    return argc >= 2 && std::string(argv[1]) == "--grab";
}

bool ParseBatchArgs(int argc, char** argv, TBatchOptions& options, std::string& error)
{
    // Clears results of an earlier call, because the tests below take an empty PlugIn or OutDir to
    // mean not given yet.
    options = TBatchOptions{};
    if (!IsBatchGrab(argc, argv)) {
        error = "the first argument must be --grab";
        return false;
    }
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-o") {
            if (i + 1 >= argc) {
                error = "-o needs a folder";
                return false;
            }
            if (!options.OutDir.empty()) {
                error = "-o given twice";
                return false;
            }
            // Steps over the folder so that the loop does not read it as a plug-in. In "--grab
            // a.so -o out", i goes from 3 to 4 here and the loop ends at 5.
            options.OutDir = argv[++i];
        } else if (!a.empty() && a[0] == '-') {
            error = "unknown option " + a;
            return false;
        } else if (options.PlugIn.empty()) {
            options.PlugIn = a;
        } else {
            error = "more than one plug-in given: " + a;
            return false;
        }
    }
    return true;
}

std::string DefaultDemoPlugIn()
{
#ifdef _WIN32
    const char* file = "vorlatch-demo.dll";
#else
    const char* file = "vorlatch-demo.so";
#endif
    // Built from the executable's folder, not the current one, so the default works wherever the
    // program is started.
    return (fs::path(ExtractFileDir(ExeName())) / file).string();
}

} // namespace vl

// Runs the window's own load and grab with the window shown, without
// message boxes: failures go to standard error.
class TVorlatchBatch {
public:
    static int Run(const std::string& plugIn, char* program)
    {
        char* args[] = {program, nullptr};
        Application->Initialize(1, args);
        std::string handlerFailure;
        // Failures handed to this handler do not reach the try blocks below. The first message is
        // kept, since later ones may only follow from it, and it is tested after the grab.
        Application->OnException = [&](TPersistent*, const std::exception& e) {
            if (handlerFailure.empty())
                handlerFailure = e.what();
        };
        Application->CreateForm<TFmVorlatch>(&FmVorlatch);
        FmVorlatch->ShowForm();
        Application->ProcessMessages();

        try {
            FmVorlatch->LoadPlugInFile(plugIn);
        } catch (const std::exception& e) {
            std::cerr << "vorlatch: cannot load " << plugIn << ": " << e.what() << "\n";
            return 1;
        }
        Application->ProcessMessages();
        try {
            FmVorlatch->MIGrabKnobsClick(FmVorlatch);
        } catch (const std::exception& e) {
            std::cerr << "vorlatch: grab of " << plugIn << " failed: " << e.what() << "\n";
            return 1;
        }
        // Also catches a failure reported while the window was created or the plug-in loaded; no
        // strip is listed then.
        if (!handlerFailure.empty()) {
            std::cerr << "vorlatch: grab of " << plugIn << " failed: " << handlerFailure << "\n";
            return 1;
        }
        for (const TFmVorlatch::TWrittenStrip& s : FmVorlatch->WrittenStrips())
            std::cout << fs::absolute(s.FileName).string() << "  parameter " << s.Index << ", "
                      << s.Frames << " frames of " << s.Region.Width() << " x " << s.Region.Height() << " at ("
                      << s.Region.Left << ", " << s.Region.Top << ")\n";
        std::cout.flush();
        // Finding no control is not counted as a failure: the note goes to standard error and the
        // exit code stays 0.
        if (FmVorlatch->WrittenStrips().empty())
            std::cerr << "vorlatch: no control of " << plugIn << " could be located; nothing written\n";
        return 0;
    }
};

namespace vl {

int RunBatchGrab(int argc, char** argv)
{
    TBatchOptions options;
    std::string error;
    if (!ParseBatchArgs(argc, argv, options, error)) {
        std::cerr << "vorlatch: " << error << "\nusage: vorlatch --grab [PLUGIN] [-o DIR]\n";
        return 1;
    }
    std::error_code ec;
    // Made absolute before the current folder changes below. Started in /a with "p.so -o out", the
    // plug-in stays /a/p.so although the grab then runs in /a/out.
    const std::string plugIn =
        fs::absolute(options.PlugIn.empty() ? DefaultDemoPlugIn() : options.PlugIn, ec).string();
    if (!FileExists(plugIn)) {
        std::cerr << "vorlatch: no plug-in file " << plugIn << "\n";
        return 1;
    }

    if (!TXvfbSession::DisplayAvailable()) {
        // A private X server for the whole grab: the grab runs in a child
        // process, so the window system is shut down before the server goes.
        TXvfbSession xvfb;
        if (!xvfb.Start(error)) {
            std::cerr << "vorlatch: cannot grab " << plugIn << ": " << error << "\n";
            return 1;
        }
        std::vector<std::string> args{argv[0], "--grab", plugIn};
        // The folder can be passed on as typed, because this process has not changed its current
        // folder on this path.
        if (!options.OutDir.empty())
            args.insert(args.end(), {"-o", options.OutDir});
        return TXvfbSession::RunChild(ExeName(), args);
    }

    if (!options.OutDir.empty()) {
        fs::create_directories(options.OutDir, ec);
        fs::current_path(options.OutDir, ec);
        // Tests the result of current_path only, which overwrites the one before. That is enough:
        // a folder that could not be created cannot be entered either.
        if (ec) {
            std::cerr << "vorlatch: cannot write into " << options.OutDir << ": " << ec.message() << "\n";
            return 1;
        }
    }
    return TVorlatchBatch::Run(plugIn, argv[0]);
}

} // namespace vl
