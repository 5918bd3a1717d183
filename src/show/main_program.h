// The show's spine: start-up, the programme of scenes, shut-down.
#pragma once

namespace show {

// Runs the whole program on the machine bound to this thread and returns its
// exit code (0 on the normal path). The run-time error exit and Halt unwind
// through here as pc::ProgramExit; a front end's pc::HostQuit likewise.
int RunProgram();

}  // namespace show
