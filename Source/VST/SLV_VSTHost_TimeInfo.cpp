// The time information object.
#include <cstring>

#include "SLV_VSTHost.h"

// Presets a 44100 Hz rate and 4/4 time and raises the eight validity bits up front; the setters
// below change values only and never touch the flags.
TCustomVstTimeInformation::TCustomVstTimeInformation()
{
    FTimeInfo.sampleRate = 44100;
    FTimeInfo.timeSigNumerator = 4;
    FTimeInfo.timeSigDenominator = 4;
    FTimeInfo.smpteFrameRate = 1;
    FTimeInfo.flags = TVstTimeInfoFlags{vtiNanosValid,    vtiPpqPosValid,  vtiTempoValid, vtiBarsValid,
                                        vtiCyclePosValid, vtiTimeSigValid, vtiSmpteValid, vtiClockValid}
                          .Bits();
}

void TCustomVstTimeInformation::NotifyChanged()
{
    if (OnChanged)
        OnChanged(this);
}

namespace {
// Gives the address of the field behind a property index, or null outside 0 to 7. GetDouble and
// SetDouble both look fields up here, so reading and writing share one numbering.
double* DoubleField(VstTimeInfo& t, int index)
{
    switch (index) {
    case 0: return &t.samplePos;
    case 1: return &t.sampleRate;
    case 2: return &t.nanoSeconds;
    case 3: return &t.ppqPos;
    case 4: return &t.tempo;
    case 5: return &t.barStartPos;
    case 6: return &t.cycleStartPos;
    case 7: return &t.cycleEndPos;
    default: return nullptr;
    }
}

int32_t* IntegerField(VstTimeInfo& t, int index)
{
    switch (index) {
    case 0: return &t.timeSigNumerator;
    case 1: return &t.timeSigDenominator;
    case 2: return &t.smpteOffset;
    case 3: return &t.smpteFrameRate;
    case 4: return &t.samplesToNextClock;
    default: return nullptr;
    }
}
} // namespace

double TCustomVstTimeInformation::GetDouble(int index) const
{
    const double* field = DoubleField(const_cast<VstTimeInfo&>(FTimeInfo), index);
    return field ? *field : 0.0;
}

void TCustomVstTimeInformation::SetDouble(int index, double value)
{
    double* field = DoubleField(FTimeInfo, index);
    // Writing the value already held returns before the store, so it raises no OnChanged. NaN
    // never equals itself, so writing it again still notifies.
    if (!field || *field == value)
        return;
    *field = value;
    // Index 1 is sampleRate in DoubleField. A changed rate is also put, narrowed to float, into
    // the shared atomic, before NotifyChanged, so a handler on this thread already finds the new
    // rate there.
    if (index == 1)
        GProcessSampleRate.store(static_cast<float>(value), std::memory_order_relaxed);
    NotifyChanged();
}

int32_t TCustomVstTimeInformation::GetInteger(int index) const
{
    const int32_t* field = IntegerField(const_cast<VstTimeInfo&>(FTimeInfo), index);
    return field ? *field : 0;
}

void TCustomVstTimeInformation::SetInteger(int index, int32_t value)
{
    int32_t* field = IntegerField(FTimeInfo, index);
    if (!field || *field == value)
        return;
    *field = value;
    NotifyChanged();
}

void TCustomVstTimeInformation::AssignTo(TPersistent* dest)
{
    auto* d = dynamic_cast<TCustomVstTimeInformation*>(dest);
    if (!d) {
        TPersistent::AssignTo(dest);
        return;
    }
    // Everything up to and including the low half of flags (little endian):
    // the high half of the destination's flags stays as it is, that is 0.
    static_assert(offsetof(VstTimeInfo, flags) + 2 == 86);
    // The raw copy bypasses the setters' equality test, so the destination notifies once per
    // assignment even when no byte differs.
    std::memcpy(&d->FTimeInfo, &FTimeInfo, 86);
    d->NotifyChanged();
}
