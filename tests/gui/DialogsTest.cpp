// File dialog filters and the dialog/message hooks.
#include <gtest/gtest.h>

#include <filesystem>

#include "Dialogs.h"
#include "Forms.h"

namespace {

// Checks how a filter string is split and how scoped hooks answer dialogs in place of a real
// window. A hook is in force from its construction to the end of its block, and the newest one
// answers. A file dialog hook can read the settings and store a result, and its return value
// becomes that of Execute.
TEST(Filters, ParseIntoDescriptionsAndPatterns)
{
    using E = TFilterEntry;
    struct Case {
        const char* filter;
        std::vector<TFilterEntry> entries;
    };
    // Descriptions and patterns alternate between the bars. A description without a pattern is
    // dropped, but an empty description with a pattern is kept. Patterns are split at semicolons
    // and trimmed, with empty ones skipped, so "*.wav; *.aif ;;*.flac" gives three.
    const Case cases[] = {
        {"VST Plugin (*.dll)|*.dll", {E{"VST Plugin (*.dll)", {"*.dll"}}}},
        // The host callback's form: every entry ends with "|".
        {"Wave (*.wav)|*.wav|Aiff (*.aif)|*.aif|", {E{"Wave (*.wav)", {"*.wav"}}, E{"Aiff (*.aif)", {"*.aif"}}}},
        {"Audio|*.wav; *.aif ;;*.flac", {E{"Audio", {"*.wav", "*.aif", "*.flac"}}}},
        {"", {}},
        {"Lonely description", {}},
        {"All|*.*|Dangling", {E{"All", {"*.*"}}}},
        {"|*.x", {E{"", {"*.x"}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseFilter(c.filter), c.entries) << "filter \"" << c.filter << "\"";
}

TEST(FileDialogs, TheHookSeesTheSettingsAndItsAnswerBecomesTheResult)
{
    TComponent owner(nullptr);
    auto* dlg = new TOpenDialog(&owner);
    EXPECT_EQ(dlg->Options(), ofHideReadOnly | ofEnableSizing) << "the class library's default";
    dlg->SetDefaultExt("DLL");
    dlg->SetFilter("VST Plugin (*.dll)|*.dll");
    dlg->SetOptions(ofHideReadOnly | ofFileMustExist | ofEnableSizing);
    dlg->SetFileName("old.dll");

    const auto cwd = std::filesystem::current_path();
    {
        TScopedFileDialogHook hook([](TOpenDialog& d) {
            EXPECT_FALSE(d.IsSaveDialog());
            EXPECT_EQ(d.DefaultExt(), "DLL");
            EXPECT_EQ(d.Options() & ofFileMustExist, ofFileMustExist);
            EXPECT_EQ(d.FileName(), "old.dll");
            // The result replaces "old.dll" only together with the true returned below, which
            // stands for a confirmed dialog.
            d.SetResult({"/somewhere/else/new.dll"}, 1);
            return true;
        });
        EXPECT_TRUE(dlg->Execute());
    }
    EXPECT_EQ(dlg->FileName(), "/somewhere/else/new.dll");
    EXPECT_EQ(dlg->Files().size(), 1u);
    EXPECT_EQ(std::filesystem::current_path(), cwd) << "a hooked dialog changes no folder";

    {
        TScopedFileDialogHook hook([](TOpenDialog&) { return false; });
        EXPECT_FALSE(dlg->Execute());
    }
    EXPECT_EQ(dlg->FileName(), "/somewhere/else/new.dll") << "cancel keeps the name";
}

TEST(FileDialogs, SaveDialogsSayWhatTheyAre)
{
    TComponent owner(nullptr);
    // Held through the base type on purpose: the hook also gets a TOpenDialog reference, so the
    // answer has to come from the object itself.
    TOpenDialog* dlg = new TSaveDialog(&owner);
    bool sawSave = false;
    TScopedFileDialogHook hook([&](TOpenDialog& d) {
        sawSave = d.IsSaveDialog();
        return false;
    });
    dlg->Execute();
    EXPECT_TRUE(sawSave);
}

TEST(MessageBoxes, HooksNestAndShowMessageUsesTheTitle)
{
    std::vector<std::string> outer, inner;
    TScopedMessageBoxHook a([&](const TMessageBoxRequest& r) {
        outer.push_back(r.Caption + ":" + r.Text);
        return idOK;
    });
    {
        TScopedMessageBoxHook b([&](const TMessageBoxRequest& r) {
            inner.push_back(r.Text);
            return idNo;
        });
        // Only the inner hook sees this request. When its block ends the outer one takes over
        // again and receives the "hello" below, with the program's title as caption.
        EXPECT_EQ(ShowMessageBox("Replace?", "Vorlatch", mbYesNo), idNo);
    }
    ShowMessage("hello");
    EXPECT_EQ(inner, (std::vector<std::string>{"Replace?"}));
    EXPECT_EQ(outer, (std::vector<std::string>{"gui_tests:hello"}));
}

} // namespace
