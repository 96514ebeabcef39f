// The parent's end of one batch worker: start it, write it a line, read
// what it has written, look whether it has ended, end it. The batch parent
// (PlugInGrab.h) sees its workers only through this, so its scheduling can
// run over scripted workers and a fake clock as well as over processes.
//
// Threads: the parent's one thread. Order: Start once, then WriteLine,
// ReadAvailable and Poll in any order, Kill at most once; destroying a link
// ends a worker still running.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Process.h"

namespace vl {

class TWorkerLink {
public:
    virtual ~TWorkerLink() = default;
    // Starts the worker with `args` (after the program's name); false with
    // a reason in `error` when it could not be started.
    virtual bool Start(const std::vector<std::string>& args, std::string& error) = 0;
    // One line to the worker; false when it no longer reads.
    virtual bool WriteLine(const std::string& line) = 0;
    // Appends what the worker has written so far; false once its output is
    // closed and all was read.
    virtual bool ReadAvailable(std::string& out) = 0;
    // The exit state, waiting up to `waitMs` for the end (0: not at all).
    virtual TProcessExit Poll(int32_t waitMs) = 0;
    // Ends the worker at once.
    virtual void Kill() = 0;
    // Its process id, which names its temporary files.
    virtual int64_t Id() const = 0;
};

using TWorkerLinkFactory = std::function<std::unique_ptr<TWorkerLink>()>;

// Links to workers that are child processes of `program` (TChildProcess).
TWorkerLinkFactory ProcessWorkerLinks(const std::string& program);

} // namespace vl
