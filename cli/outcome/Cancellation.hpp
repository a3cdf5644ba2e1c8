#pragma once

namespace cli {

// SIGINT, SIGTERM, SIGHUP and SIGQUIT ask running exports to cancel, unless
// the program started with them ignored (nohup). SIGPIPE and SIGXFSZ are
// ignored, so a closed pipe or a file size limit shows up as a failed write
// that the export reports, instead of ending the program with files left
// behind.
void installSignalHandlers();

bool cancellationRequested();
// 128 plus the number of the signal that asked for cancellation.
int cancellationExitStatus();

}  // namespace cli
