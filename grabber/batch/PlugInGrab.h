// The batch parent's grab of one plug-in by its workers.
//
// It starts --jobs workers through `makeLink` (WorkerLink.h), hands each
// one selected parameter at a time in ascending order ("grab"), and
// collects what they report (WorkerMessages.h). The self-changing areas a
// worker finds are told to the others ("mask", for their next grabs); once
// every parameter is grabbed, each strip whose region meets an area it was
// cut without is grabbed again ("regrab", at most two rounds), so that all
// strips are cut with the mask the index lists. A worker that fails while
// loading, crashes, ends unexpectedly or is over --timeout (while loading or
// on one parameter) fails the plug-in: the failure is reported once on the
// report, the other workers are asked to quit, and the half-written files
// of a worker that ended are removed. A worker that does not end within ten
// seconds of "quit" is ended. With --json it writes the plug-in's index.
//
// Threads: the parent's one thread. All waiting and timing goes through
// `clock`. Order: construct, Run once, then the accessors.
#pragma once

#include <memory>
#include <string>

#include "BatchCatalogue.h"
#include "BatchOptions.h"
#include "BatchProgress.h"
#include "Preview.h"
#include "Settle.h"
#include "WorkerLink.h"

namespace vl {

class TPlugInGrab {
public:
    TPlugInGrab(const TBatchCommand& command, const std::string& plugIn, const std::string& outDir,
                TBatchReport& report, TWorkerLinkFactory makeLink, TSettleClock& clock = SteadyClock());
    ~TPlugInGrab();
    TPlugInGrab(const TPlugInGrab&) = delete;
    TPlugInGrab& operator=(const TPlugInGrab&) = delete;

    // The prefix of the plug-in's files (before Run; default: the plug-in
    // file's own, StripFilePrefix).
    void SetFilePrefix(const std::string& prefix);

    // True when every selected parameter was grabbed.
    bool Run();
    // True when the command line did not fit the plug-in (--program beyond
    // its programs); nothing was written then.
    bool UsageError() const;
    // True when the index file was written.
    bool IndexWritten() const;
    // The plug-in's line in the run's catalogue.
    TCatalogueEntry CatalogueEntry() const;
    // The JSON files this plug-in's grab wrote, for the preview page.
    TPreviewFiles PreviewFiles() const;

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
};

} // namespace vl
