// Where the batch grab finds its default plug-in: the bundled demo plug-in
// of the executable ("vorlatch --grab" without a plug-in grabs it). The
// batch grab itself is BatchRun.h (parent) and BatchWorker.h (workers).
//
// Any thread.
#pragma once

#include <string>

namespace vl {

// The bundled demo plug-in's path: vorlatch-demo.so / vorlatch-demo.dll in
// the executable's folder (a build tree, the Windows zip) or else, when it is
// there, in ../lib/vorlatch/ from that folder (an installed program, e.g.
// /usr/bin/vorlatch and /usr/lib/vorlatch/). In neither: the path beside the
// program, which the failure then names.
std::string DefaultDemoPlugIn();

} // namespace vl
