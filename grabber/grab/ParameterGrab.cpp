/*
 * Finds a parameter's control and cuts its strip, from one recorded sweep or from two live ones.
 * The record that the search fills is what TReplayStep hands to GrabStrip in place of the live
 * step. The region found first decides whether a cut follows at all.
 */
#include "ParameterGrab.h"

#include "SettleSession.h"
#include "SingleSweep.h"

namespace vl {

TParameterGrab GrabParameter(TSweepStep& step, int32_t index, const TStripOptions& options, const std::string& fileName,
                             TSettleSession* settle, const std::function<void(const TRect&)>& located)
{
    TParameterGrab result;
    const bool single = settle != nullptr && settle->SingleSweep();
    TSweepRecord record;
    const std::vector<float> extra = LocateExtraValues(options);
    result.Region = single ? LocateRecorded(step, index, record, settle, extra) : LocateKnob(step, index, extra);
    // Read before the live cut clears the record, so the result keeps the count.
    result.StoredPixels = record.StoredPixels();
    if (located)
        located(result.Region);
    if (result.Region.Width() <= 0 || result.Region.Height() <= 0)
        return result;
    // A fixed frame count writes its own values: that cut is live too.
    if (!single || options.Frames > 0) {
        record.Clear();
        result.Strip = GrabStrip(step, index, result.Region, options, fileName);
        return result;
    }
    TReplayStep replay(record, step);
    result.Strip = GrabStrip(replay, index, result.Region, options, fileName);
    return result;
}

} // namespace vl
