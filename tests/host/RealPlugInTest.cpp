// A real third-party plug-in (Debian's dpf-plugins-vst), when installed:
// the whole path from loading to unloading, twice, on Linux.
#include "HostTestSupport.h"

#if !defined(_WIN32)
namespace {
const char* const kRealPlugIn = "/usr/lib/vst/PingPongPan-vst.so";
}

TEST_F(HostTest, RealPlugInLoadsOpensAnswersAndUnloads)
{
    if (!FileExists(kRealPlugIn))
        GTEST_SKIP() << kRealPlugIn << " is not installed";
    for (int round = 0; round < 2; ++round) {
        plugIn->LoadFromFile(kRealPlugIn);
        ASSERT_TRUE(plugIn->Loaded());
        plugIn->SetActive(true);
        ASSERT_TRUE(plugIn->Active());
        EXPECT_EQ(plugIn->Effect()->resvd1, reinterpret_cast<VstIntPtr>(plugIn));
        EXPECT_EQ(plugIn->UniqueID().size(), 4u);
        EXPECT_GT(plugIn->PluginVstVersion(), 0);
        ASSERT_EQ(plugIn->numParams(), 2);
        // Its name queries answer 1, which drops the text; its vendor query
        // answers 1, which keeps it.
        EXPECT_EQ(plugIn->GetParamName(0), "");
        EXPECT_FALSE(plugIn->VendorString().empty());
        plugIn->SetParameter(1, 0.25f);
        EXPECT_NEAR(plugIn->GetParameter(1), 0.25f, 1e-6f);
        if (std::getenv("DISPLAY") && plugIn->EffectOptions().Contains(effFlagsHasEditor)) {
            TRect r; // the plug-in builds its window system objects for this
            plugIn->EditorBounds(r);
            EXPECT_GT(r.Width(), 0);
            EXPECT_GT(r.Height(), 0);
        }
        plugIn->SetActive(false);
        plugIn->Unload();
        EXPECT_FALSE(plugIn->Loaded());
    }
}
#endif
