// Shared helpers of the window-layer tests.
#pragma once

#include <functional>
#include <memory>

#include "Forms.h"
#include "Menus.h"

// True when a real window system is there (Linux: DISPLAY set; Windows:
// always). Tests that need native windows skip otherwise.
bool HasWindowSystem();

// Runs message-loop passes until `done` holds or `maxPasses` passes went by
// (about a millisecond apart); returns `done()`. Bounds every wait.
bool PumpUntil(const std::function<bool()>& done, int maxPasses = 3000);

// A form with the main window's menu: File > Open, Grab (disabled), -, Exit.
struct MenuForm {
    std::unique_ptr<TForm> form = std::make_unique<TForm>(nullptr);
    TMainMenu* menu = new TMainMenu(form.get());
    TMenuItem* file = Item("&File");
    TMenuItem* open = Item("Open VST Plugin...");
    TMenuItem* grab = Item("Grab Knobs...");
    TMenuItem* line = Item("-");
    TMenuItem* exit = Item("E&xit");

    MenuForm()
    {
        menu->Items()->Add(file);
        for (TMenuItem* i : {open, grab, line, exit})
            file->Add(i);
        grab->SetEnabled(false);
        form->SetMenu(menu);
    }
    TMenuItem* Item(const char* caption)
    {
        auto* i = new TMenuItem(form.get());
        i->SetCaption(caption);
        return i;
    }
};
