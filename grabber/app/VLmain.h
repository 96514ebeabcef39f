// The main window of Vorlatch: a menu, the panel that shows the loaded
// plug-in's editor, the host component with its one plug-in slot and the
// file-open dialog; "Grab Knobs..." writes one PNG film strip per parameter
// whose control it can locate in the editor's picture. Before the first
// sweep the grab watches the editor for self-changing areas and calibrates
// how long its pictures take to settle (Settle); with settling on, each
// parameter is swept once and every picture is taken once it is still.
//
// Threads: everything on the user-interface thread. The grab runs inside
// the "Grab Knobs..." handler and lets the message loop run between its
// steps; meanwhile "Open VST Plugin...", "Grab Knobs..." and "E&xit" are
// disabled, and closing the window ends the grab first (the strip in hand
// is not written) and closes the window once the grab has returned.
//
// Loading: with PlugInCheck on (the window program sets it, the batch
// worker and the checking child leave it off) every plug-in file is first
// tried in a child process (PlugInCheck.h) and loaded in this process only
// when that went well; otherwise the message box says what happened and
// the plug-in loaded before stays. While the child runs the message loop
// runs too, the caption says what is being tried and the commands are
// disabled as during a grab; closing the window ends the child.
//
// Order: the application creates the form (components, settings, then
// FormCreate, which loads the plug-in named by the first command-line
// argument when that file exists); menu commands follow; destroying the
// form destroys the host, which closes and unloads the plug-in.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Forms.h"
#include "Geometry.h"
#include "PlugInCheck.h"
#include "SettleSession.h"

class TMainMenu;
class TMenuItem;
class TOpenDialog;
class TPanel;
class TTimer;
class TVstHost;

namespace vl {
class TEditorGrab;
struct TGrabProgress;
} // namespace vl

class TFmVorlatch : public TForm {
public:
    explicit TFmVorlatch(TComponent* owner);
    ~TFmVorlatch() override;
    std::string ClassName() const override { return "TFmVorlatch"; }

    // Components, owned by the form.
    TMainMenu* MainMenu = nullptr;
    TMenuItem* MIFile = nullptr;
    TMenuItem* MIExit = nullptr;
    TMenuItem* N1 = nullptr;
    TMenuItem* MIOpen = nullptr;
    TVstHost* VstHost = nullptr;
    TOpenDialog* OpenDialog = nullptr;
    TMenuItem* MIGrabKnobs = nullptr;
    TPanel* PnGUI = nullptr;

    // Handlers.
    void FormCreate(TPersistent* Sender);
    void MIOpenClick(TPersistent* Sender);
    void MIExitClick(TPersistent* Sender);
    void MIGrabKnobsClick(TPersistent* Sender);

    // The file name of the last plug-in loaded with success ("" until then).
    const std::string& LoadedPlugInFileName() const { return PlugInFileName; }
    // True while "Grab Knobs..." runs.
    bool Grabbing() const { return FGrabbing; }
    // One strip the last grab wrote: parameter, located region (picture
    // coordinates), file name as written, number of frames.
    struct TWrittenStrip {
        int32_t Index = 0;
        TRect Region;
        std::string FileName;
        int32_t Frames = 0;
    };
    // The strips the last grab wrote, in order.
    const std::vector<TWrittenStrip>& WrittenStrips() const { return FWrittenStrips; }
    // The caption when no grab runs.
    static constexpr const char* kCaption = "VST Plugin Vorlatch";

    // How "Grab Knobs..." lets the editor settle (SettleSession.h): by
    // default the quiet time is calibrated per grab and each parameter is
    // swept once; QuietMs 0 is the plain grab, two sweeps per parameter.
    vl::TSettleSettings Settle;
    // The trial run in a child process before each load; a new form takes
    // DefaultPlugInCheck, which the program entry sets for the window
    // program before it creates the form (off otherwise).
    vl::TPlugInCheckSettings PlugInCheck;
    static vl::TPlugInCheckSettings DefaultPlugInCheck;
    // True while the trial run of a plug-in runs.
    bool Checking() const { return FChecking; }

    // What the last grab found (self-changing areas, quiet time); empty
    // without settling.
    const std::vector<std::string>& SettleReport() const { return FSettleReport; }

private:
    void LoadPlugInFile(const std::string& name);
    // The trial run of `name` (PlugInCheck): false when the window is
    // closing meanwhile; raises the child's failure.
    bool PlugInPassesCheck(const std::string& name);
    // After a fault the guards caught in the plug-in: unloads it and
    // raises the fault's message (the message box says what happened).
    void RaisePlugInFault();

    void FormCloseQuery(TPersistent* Sender, bool& CanClose);
    void IdleTimerTick(TPersistent* Sender);
    void ShowProgress(const vl::TGrabProgress& where);
    void SetGrabCommandsEnabled(bool enabled);

    std::string PlugInFileName;

    TTimer* FIdleTimer = nullptr;
    bool FGrabbing = false;
    bool FChecking = false;
    bool FCloseRequested = false;
    bool FGrabEnabledBefore = false;
    int32_t FGrabIndex = 0;
    int32_t FGrabCount = 0;
    std::unique_ptr<vl::TEditorGrab> FGrab;
    std::vector<std::string> FSettleReport;
    std::vector<TWrittenStrip> FWrittenStrips;
};

// The one main window.
extern TFmVorlatch* FmVorlatch;
