#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "Forms.h"

bool HasWindowSystem()
{
#ifdef _WIN32
    return true;
#else
    const char* d = std::getenv("DISPLAY");
    return d && *d;
#endif
}

bool PumpUntil(const std::function<bool()>& done, int maxPasses)
{
    for (int i = 0; i < maxPasses && !done(); ++i) {
        Application->ProcessMessages();
        if (done())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

namespace {
// Starts the window layer once for the whole test program, the way the
// program does, before any control exists.
class GuiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
#ifndef _WIN32
        if (!HasWindowSystem())
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
#endif
        static char arg0[] = "gui_tests";
        static char arg1[] = "--plugin"; // must reach ParamStr, not the toolkit
        char* argv[] = {arg0, arg1, nullptr};
        Application->Initialize(2, argv);
    }
};
const auto* gEnvironment = ::testing::AddGlobalTestEnvironment(new GuiEnvironment);
} // namespace
