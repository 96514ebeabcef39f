// A real third-party plug-in editor (Debian's dpf-plugins-vst, drawn with
// OpenGL on its own X connection) shown in our panel and captured. Linux
// only; skipped when the package or a display is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "Bitmap.h"
#include "EditorTestSupport.h"
#include "Files.h"

namespace {

const char* const kPingPongPan = "/usr/lib/vst/PingPongPan-vst.so";

bool SamePicture(const TBitmap& a, const TBitmap& b)
{
    if (a.Width() != b.Width() || a.Height() != b.Height())
        return false;
    for (int y = 0; y < a.Height(); ++y)
        for (int x = 0; x < a.Width(); ++x)
            if ((a.ScanLine(y)[x] & 0xFFFFFFu) != (b.ScanLine(y)[x] & 0xFFFFFFu))
                return false;
    return true;
}

int Colours(const TBitmap& bmp)
{
    std::vector<uint32_t> seen;
    for (int y = 0; y < bmp.Height(); y += 3)
        for (int x = 0; x < bmp.Width(); x += 3) {
            const uint32_t c = bmp.ScanLine(y)[x] & 0xFFFFFFu;
            if (std::find(seen.begin(), seen.end(), c) == seen.end())
                seen.push_back(c);
            if (seen.size() > 16)
                return 17;
        }
    return static_cast<int>(seen.size());
}

TEST(RealPlugIn, ItsEditorIsShownInThePanelAndFollowsItsParameters)
{
    if (!HasWindowSystem())
        GTEST_SKIP() << "needs a display (DISPLAY unset)";
    if (!FileExists(kPingPongPan))
        GTEST_SKIP() << kPingPongPan << " is not installed";
    THostWindow window(142, 59, true);
    window.Show();
    TCustomVstPlugIn* p = window.Load(kPingPongPan);
    ASSERT_TRUE(p->EffectOptions().Contains(effFlagsHasEditor));
    p->EmbedEditor(window.Panel);
    ASSERT_TRUE(p->EditVisible());
    TRect r;
    p->EditorBounds(r);
    ASSERT_GT(r.Width(), 0);
    ASSERT_GT(r.Height(), 0);
    EXPECT_EQ(window.Panel->ClientWidth(), r.Width());
    EXPECT_EQ(window.Panel->ClientHeight(), r.Height());

    // Its frames may lag behind a parameter change: idle a bounded number
    // of times until the picture shows the change.
    auto settle = [&](float value, TBitmap& bmp, const TBitmap* differentFrom) {
        p->SetParameter(0, value);
        for (int i = 0; i < 200; ++i) {
            p->IdleEditor();
            Application->ProcessMessages();
            p->CaptureEditor(&bmp);
            if (Colours(bmp) > 2 && (!differentFrom || !SamePicture(bmp, *differentFrom)))
                return true;
        }
        return false;
    };
    TBitmap low, high;
    ASSERT_TRUE(settle(0.0f, low, nullptr)) << "the editor never drew";
    EXPECT_EQ(low.Width(), r.Width());
    EXPECT_EQ(low.Height(), r.Height());
    EXPECT_TRUE(settle(1.0f, high, &low)) << "moving a parameter changed nothing in the picture";
    p->DismissEditor();
    EXPECT_FALSE(p->EditVisible());
}

} // namespace
