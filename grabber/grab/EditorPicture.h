// The picture of a plug-in's editor as it shows after loading, saved as a
// PNG (PREFIX.editor.png of the batch grab's preview).
//
// Threads: the user-interface thread, after the plug-in's editor is open
// and before any value is written.
#pragma once

#include <string>

namespace vl {

class TSettleSource;

// Looks at the editor until two looks 20 ms apart agree (at most about one
// second, so an animated editor is taken as it is then) and writes the last
// look to `fileName`, under a temporary name renamed when complete. Throws
// EInOutError when the file cannot be written.
void SaveEditorPicture(TSettleSource& source, const std::string& fileName);

} // namespace vl
