#include "VLmain.h"

#include "Capture.h"
#include "Dialogs.h"
#include "EditorGrab.h"
#include "ExtCtrls.h"
#include "FileNames.h"
#include "Files.h"
#include "Menus.h"
#include "SLV_VSTHost.h"
#include "Sweep.h"
#include "Timer.h"

TFmVorlatch* FmVorlatch = nullptr;
vl::TPlugInCheckSettings TFmVorlatch::DefaultPlugInCheck;

namespace {

#ifdef _WIN32
constexpr const char* kPlugInFilter = "VST Plugin (*.dll)|*.dll";
constexpr const char* kPlugInExt = "DLL";
#else
constexpr const char* kPlugInFilter = "VST Plugin (*.so)|*.so";
constexpr const char* kPlugInExt = "so";
#endif

// While an editor is shown and no grab runs it is idled about 30 times a
// second, so it animates and answers the user.
constexpr int kIdleIntervalMs = 33;

TMenuItem* MakeItem(TComponent* owner, const char* name, const char* caption)
{
    auto* item = new TMenuItem(owner);
    item->SetName(name);
    item->SetCaption(caption);
    return item;
}

} // namespace

TFmVorlatch::TFmVorlatch(TComponent* owner) : TForm(owner), PlugInCheck(DefaultPlugInCheck)
{
    SetName("FmVorlatch");

    // Components in the order of the window's design.
    MainMenu = new TMainMenu(this);
    MainMenu->SetName("MainMenu");
    MIFile = MakeItem(this, "MIFile", "&File");
    MIExit = MakeItem(this, "MIExit", "E&xit");
    N1 = MakeItem(this, "N1", "-");
    MIOpen = MakeItem(this, "MIOpen", "Open VST Plugin...");

    VstHost = new TVstHost(this);
    VstHost->SetName("VstHost");
    VstHost->SetCanDos(THostCanDos{hcdSendVstEvents, hcdSendVstMidiEvent, hcdSendVstTimeInfo, hcdReceiveVstEvents,
                                   hcdReceiveVstMidiEvent, hcdReceiveVstTimeInfo, hcdReportConnectionChanges,
                                   hcdAcceptIOChanges, hcdSizeWindow, hcdAsyncProcessing, hcdOffline, hcdSupplyIdle,
                                   hcdStartStopProcess});
    VstHost->SetManageIdleAutomaticly(false);
    VstHost->SetParameterQuantization(0);
#ifdef _WIN32
    VstHost->SetPlugInDir("C:\\Program Files\\Audio\\Plugins\\VST\\=Pellam=");
#endif
    // Elsewhere the host keeps its machine-wide default plug-in folder.
    VstHost->SetTempo(120.0f);
    VstHost->SetVendorVersion(0);
    VstHost->VstTimeInfo()->SetSampleRate(44100.0);
    VstHost->VstTimeInfo()->SetTempo(120.0);
    VstHost->VstTimeInfo()->SetFlags(TVstTimeInfoFlags{vtiNanosValid, vtiPpqPosValid, vtiTempoValid, vtiBarsValid,
                                                       vtiCyclePosValid, vtiTimeSigValid, vtiSmpteValid,
                                                       vtiClockValid});
    VstHost->SetVstVersion(2300);
    VstHost->VstPlugIns()->Add()->SetDisplayName("TVstPlugIn");

    OpenDialog = new TOpenDialog(this);
    OpenDialog->SetName("OpenDialog");
    OpenDialog->SetDefaultExt(kPlugInExt);
    OpenDialog->SetFilter(kPlugInFilter);
    OpenDialog->SetOptions(ofHideReadOnly | ofFileMustExist | ofEnableSizing);

    MIGrabKnobs = MakeItem(this, "MIGrabKnobs", "Grab Knobs...");
    MIGrabKnobs->SetEnabled(false);

    PnGUI = new TPanel(this);
    PnGUI->SetName("PnGUI");

    FIdleTimer = new TTimer(this);
    FIdleTimer->SetName("IdleTimer");

    // Window settings.
    SetCaption(kCaption);
    SetBounds(286, 77, Width(), Height());
    SetColor(clBtnFace);
    TFont font;
    font.SetName("Tahoma");
    font.SetHeight(-11);
    font.SetColor(clWindowText);
    SetFont(font);

    MainMenu->Items()->Add(MIFile);
    MIFile->Add(MIOpen);
    MIFile->Add(MIGrabKnobs);
    MIFile->Add(N1);
    MIFile->Add(MIExit);
    SetMenu(MainMenu);
    SetClientSize(142, 59);

    PnGUI->SetParent(this);
    PnGUI->SetBounds(0, 0, 142, 59);
    PnGUI->SetAlign(alClient);
    PnGUI->SetBevelOuter(bvNone);
    PnGUI->SetCaption("(no plugin loaded)");
    PnGUI->SetTabOrder(0);

    MIOpen->OnClick = [this](TPersistent* s) { MIOpenClick(s); };
    MIGrabKnobs->OnClick = [this](TPersistent* s) { MIGrabKnobsClick(s); };
    MIExit->OnClick = [this](TPersistent* s) { MIExitClick(s); };
    OnCreate = [this](TPersistent* s) { FormCreate(s); };
    OnCloseQuery = [this](TPersistent* s, bool& canClose) { FormCloseQuery(s, canClose); };

    FIdleTimer->SetInterval(kIdleIntervalMs);
    FIdleTimer->SetOnTimer([this](TPersistent* s) { IdleTimerTick(s); });
}

TFmVorlatch::~TFmVorlatch()
{
    // The plug-in's editor lives in the panel's window: close and unload
    // the plug-in while that window still exists.
    delete VstHost;
    VstHost = nullptr;
    if (FmVorlatch == this)
        FmVorlatch = nullptr;
}

void TFmVorlatch::FormCreate(TPersistent*)
{
    // Nothing at all at that path: silence, as for no argument. Anything
    // else that is there (a folder, a pipe, a broken link) is refused with
    // its message.
    const std::string first = ParamStr(1);
    if (!first.empty() && PathKind(first) != TPathKind::pkMissing)
        LoadPlugInFile(first);
}

void TFmVorlatch::MIOpenClick(TPersistent*)
{
    if (FGrabbing || FChecking)
        return;
    if (OpenDialog->Execute())
        LoadPlugInFile(OpenDialog->FileName());
}

void TFmVorlatch::MIExitClick(TPersistent*)
{
    Close();
}

void TFmVorlatch::LoadPlugInFile(const std::string& name)
{
    // Only a regular file is worth a trial run; the load refuses anything
    // else in words without opening it.
    if (PlugInCheck.Enabled && PathKind(name) == TPathKind::pkRegular && !PlugInPassesCheck(name))
        return;
    TCustomVstPlugIn* plugIn = (*VstHost)[0];
    plugIn->TakeFault();
    plugIn->LoadFromFile(name);
    plugIn->SetActive(true);
    RaisePlugInFault();
    plugIn->EmbedEditor(PnGUI);
    RaisePlugInFault();
    TRect r;
    plugIn->EditorBounds(r);
    RaisePlugInFault();
    SetClientWidth(r.Right - r.Left);
    SetClientHeight(r.Bottom - r.Top);
    PlugInFileName = name;
    MIGrabKnobs->SetEnabled(true);
}

bool TFmVorlatch::PlugInPassesCheck(const std::string& name)
{
    FChecking = true;
    FCloseRequested = false;
    FGrabEnabledBefore = MIGrabKnobs->Enabled();
    SetGrabCommandsEnabled(false);
    SetCaption(std::string(kCaption) + " - trying " + ExtractFileName(name));
    struct TRestore {
        TFmVorlatch* Form;
        ~TRestore()
        {
            Form->FChecking = false;
            Form->SetGrabCommandsEnabled(true);
            Form->SetCaption(kCaption);
        }
    };
    vl::TPlugInCheckResult r;
    {
        TRestore restore{this};
        r = vl::CheckPlugIn(PlugInCheck, name, [this] {
            Application->ProcessMessages();
            return !FCloseRequested && !Application->Terminated();
        });
    }
    if (r.Outcome == vl::TPlugInCheckOutcome::coFailed)
        throw Exception(r.Message);
    if (r.Outcome == vl::TPlugInCheckOutcome::coCancelled && FCloseRequested)
        Close(); // asked for while the child ran
    return r.Outcome == vl::TPlugInCheckOutcome::coPassed;
}

void TFmVorlatch::RaisePlugInFault()
{
    TCustomVstPlugIn* plugIn = (*VstHost)[0];
    const std::string fault = plugIn->TakeFault();
    if (fault.empty())
        return;
    // Its state is unknown from here on: it goes, the window stays.
    plugIn->Unload();
    plugIn->TakeFault();
    PlugInFileName.clear();
    MIGrabKnobs->SetEnabled(false);
    SetClientSize(142, 59);
    throw Exception(fault);
}

void TFmVorlatch::SetGrabCommandsEnabled(bool enabled)
{
    MIOpen->SetEnabled(enabled);
    MIExit->SetEnabled(enabled);
    MIGrabKnobs->SetEnabled(enabled ? FGrabEnabledBefore : false);
}

void TFmVorlatch::MIGrabKnobsClick(TPersistent*)
{
    if (FGrabbing || FChecking)
        return;
    const std::string prefix = vl::StripFilePrefix(PlugInFileName);
    TCustomVstPlugIn* plugIn = (*VstHost)[0];
    const int32_t count = vl::CheckedParameterCount(plugIn->numParams());

    FWrittenStrips.clear();
    FGrabbing = true;
    FCloseRequested = false;
    FGrabEnabledBefore = MIGrabKnobs->Enabled();
    FGrabCount = count;
    SetGrabCommandsEnabled(false);
    auto endGrab = [this] {
        if (FGrab)
            FSettleReport = FGrab->Session().Report();
        FGrab.reset();
        FGrabbing = false;
        SetGrabCommandsEnabled(true);
        SetCaption(kCaption);
    };

    try {
        FSettleReport.clear();
        // An emptied slot (a load that failed after one that worked) has
        // nothing to sweep.
        if (plugIn->Active() && count > 0) {
            FGrab = std::make_unique<vl::TEditorGrab>(
                *plugIn, Settle,
                [this] { return FCloseRequested || (Application != nullptr && Application->Terminated()); },
                [this](const vl::TGrabProgress& where) { ShowProgress(where); });
            FGrab->Prepare();
            for (int32_t i = 0; i < count; ++i) {
                FGrabIndex = i;
                const std::string fileName = vl::StripFileName(prefix, i);
                const vl::TParameterGrab r = FGrab->Grab(i, vl::TStripOptions{}, fileName);
                if (r.Strip.Frames > 0)
                    FWrittenStrips.push_back(TWrittenStrip{i, r.Region, fileName, r.Strip.Frames});
            }
        }
    } catch (const vl::EGrabAborted&) {
        // Ended by closing the window: the strip in hand is not written.
    } catch (...) {
        endGrab();
        throw;
    }
    endGrab();
    if (FCloseRequested)
        Close();
}

void TFmVorlatch::FormCloseQuery(TPersistent*, bool& CanClose)
{
    if (FGrabbing || FChecking) {
        // The grab ends at its next step; the window closes after it.
        FCloseRequested = true;
        CanClose = false;
    }
}

void TFmVorlatch::IdleTimerTick(TPersistent*)
{
    if (FGrabbing || VstHost == nullptr || VstHost->VstPlugIns()->Count() == 0)
        return;
    TCustomVstPlugIn* plugIn = (*VstHost)[0];
    if (!plugIn->Active() || !plugIn->EditVisible())
        return;
    plugIn->IdleEditor();
    plugIn->IdlePlugIn();
    GuardWindowSystemErrors();
    RaisePlugInFault();
}

void TFmVorlatch::ShowProgress(const vl::TGrabProgress& where)
{
    const char* phase = where.Phase == vl::TSweepPhase::spLocate ? "locating" : "grabbing";
    std::string text = std::string(kCaption) + " - parameter " + std::to_string(where.Index + 1) + " of " +
                       std::to_string(where.Count);
    if (!where.Name.empty())
        text += " (" + where.Name + ")";
    text += ", " + std::string(phase) + " " + std::to_string(where.Step) + "/1000";
    SetCaption(text);
}
