// The plug-in side of our own VST 2.x plug-ins (the bundled demo and the
// grabber's test fixtures): one effect record, float parameters from 0 to 1,
// and an editor drawn into an EditorSurface inside the host's window.
//
// A subclass gives the parameter texts and paints the editor's pixels; this
// class answers the dispatcher. setParameter only stores the value and marks
// the picture stale; the next effEditIdle repaints and presents it at once,
// so a host that idles the editor after a parameter change sees the new
// picture when effEditIdle returns.
//
// Editor rectangle: (left, top, right, bottom) as given. The surface is
// right x bottom pixels at the parent window's (0, 0), so the editor's
// picture stands at (left, top) of the host's window, as the host's capture
// reads it; Paint receives the editor's own area (width = right - left).
//
// Threads: the host's user-interface thread sends every editor opcode;
// setParameter/getParameter may come from any thread (values are atomic).
// Effects stay alive until the module is unloaded (a host may open an
// effect again after effClose). Nothing here throws into the host.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "EditorSurface.h"
#include "SLV_VSTEffect.h"

namespace vl::plugin {

struct TPlugInInfo {
    int32_t NumParams = 0;
    int32_t UniqueID = 0;
    bool HasEditor = true;
    ERect Rect{}; // editor rectangle reported by effEditGetRect
    const char* Vendor = "Vorlatch";
    const char* Product = "";
    const char* EffectName = "";
    int32_t NumPrograms = 1;
    // The dispatcher's result for the parameter, program and effect names
    // it fills (the vendor and product strings always answer 1).
    VstIntPtr TextAnswer = 0;
};

class TSurfacePlugIn {
public:
    TSurfacePlugIn(TAudioMasterCallbackFunc host, const TPlugInInfo& info);
    virtual ~TSurfacePlugIn();
    TSurfacePlugIn(const TSurfacePlugIn&) = delete;
    TSurfacePlugIn& operator=(const TSurfacePlugIn&) = delete;

    AEffect* Effect() { return &FEffect; }
    float Value(int32_t index) const;
    int32_t EditorWidth() const { return FInfo.Rect.right - FInfo.Rect.left; }
    int32_t EditorHeight() const { return FInfo.Rect.bottom - FInfo.Rect.top; }

    // Makes an effect of type T (constructed with the host callback), keeps
    // it until the module goes away and returns its record.
    template <typename T>
    static AEffect* Create(TAudioMasterCallbackFunc host) noexcept
    {
        try {
            auto p = std::make_unique<T>(host);
            AEffect* e = p->Effect();
            Keep(std::move(p));
            return e;
        } catch (...) {
            return nullptr;
        }
    }

protected:
    virtual std::string ParamName(int32_t index) const = 0;
    virtual std::string ParamDisplay(int32_t index, float value) const = 0;
    virtual std::string ParamLabel(int32_t index) const
    {
        (void)index;
        return "";
    }
    virtual std::string ProgramName(int32_t program) const
    {
        (void)program;
        return "";
    }
    // effSetProgram with a program below NumPrograms, after it is kept.
    virtual void ProgramChanged(int32_t program) { (void)program; }
    // Writes a parameter as the host's setParameter does (for programs).
    void StoreValue(int32_t index, float value);
    // Paints the editor's area: EditorWidth() x EditorHeight() words.
    virtual void Paint(uint32_t* pixels) = 0;

private:
    static void Keep(std::unique_ptr<TSurfacePlugIn> plugIn);
    static TSurfacePlugIn* From(AEffect* e) { return static_cast<TSurfacePlugIn*>(e->object); }
    static VstIntPtr VST_CALLCONV Dispatch(AEffect* e, int32_t opcode, int32_t index, VstIntPtr value, void* ptr,
                                           float opt) noexcept;
    static void VST_CALLCONV SetParameter(AEffect* e, int32_t index, float value) noexcept;
    static float VST_CALLCONV GetParameter(AEffect* e, int32_t index) noexcept;
    static void VST_CALLCONV Process(AEffect* e, float** inputs, float** outputs, int32_t frames) noexcept;

    VstIntPtr Dispatch(int32_t opcode, int32_t index, VstIntPtr value, void* ptr, float opt);
    void Repaint();

    AEffect FEffect{};
    TPlugInInfo FInfo;
    TAudioMasterCallbackFunc FHost;
    std::unique_ptr<std::atomic<float>[]> FValues;
    std::atomic<bool> FStale{true};
    int32_t FProgram = 0;
    EditorSurface FSurface;
    std::vector<uint32_t> FArea;
};

} // namespace vl::plugin

// The module's entry point; each plug-in source defines it with
// VL_PLUGIN_ENTRY(TheClass).
#if defined(_WIN32)
#define VL_PLUGIN_EXPORT extern "C" __declspec(dllexport)
#else
#define VL_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))
#endif

#define VL_PLUGIN_ENTRY(Class)                                                                                         \
    VL_PLUGIN_EXPORT AEffect* VST_CALLCONV VSTPluginMain(TAudioMasterCallbackFunc host)                                \
    {                                                                                                                  \
        return ::vl::plugin::TSurfacePlugIn::Create<Class>(host);                                                      \
    }
