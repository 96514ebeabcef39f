// Where the batch grab finds its default plug-in: the bundled demo plug-in
// beside the executable ("vorlatch --grab" without a plug-in grabs it). The
// batch grab itself is BatchRun.h (parent) and BatchWorker.h (workers).
//
// Any thread.
#pragma once

#include <string>

namespace vl {

// The bundled demo plug-in's path: vorlatch-demo.so / vorlatch-demo.dll in
// the executable's folder.
std::string DefaultDemoPlugIn();

} // namespace vl
