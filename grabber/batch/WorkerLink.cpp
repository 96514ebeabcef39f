/*
 * Runs batch workers as child processes: each link owns one TChildProcess and passes the calls on
 * to it, and the factory makes a new, not yet started link each time it is called.
 */
#include "WorkerLink.h"

namespace vl {

namespace {

class TProcessWorkerLink : public TWorkerLink {
public:
    explicit TProcessWorkerLink(std::string program) : FProgram(std::move(program)) {}
    bool Start(const std::vector<std::string>& args, std::string& error) override
    {
        return FProcess.Start(FProgram, args, error);
    }
    bool WriteLine(const std::string& line) override { return FProcess.WriteLine(line); }
    bool ReadAvailable(std::string& out) override { return FProcess.ReadAvailable(out); }
    // A positive time goes to the waiting call; zero or less only looks at the state.
    TProcessExit Poll(int32_t waitMs) override { return waitMs > 0 ? FProcess.Wait(waitMs) : FProcess.Poll(); }
    void Kill() override { FProcess.Kill(); }
    int64_t Id() const override { return FProcess.Id(); }

private:
    std::string FProgram;
    TChildProcess FProcess;
};

} // namespace

TWorkerLinkFactory ProcessWorkerLinks(const std::string& program)
{
    // `program` is captured by value, so the factory may outlive the caller's string.
    return [program] { return std::make_unique<TProcessWorkerLink>(program); };
}

} // namespace vl
