// Standard input, output and error are open when a program starts, whatever its caller did.
#pragma once

namespace tolvex::startup {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed. A program started with one of
// them closed would otherwise get it back from its next open: a drive or a capture file would
// become "standard output", and the report lines would be written into it. Call first in main.
// False when one could not be opened (the program should then end).
bool OpenClosedStandardStreams();

}  // namespace tolvex::startup
