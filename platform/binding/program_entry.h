#pragma once

// The program's own main. The build compiles it under this name, so that the process's main,
// which is the host's, can plug the machine in first and then run the program on it.
int korvatunProgramMain();
