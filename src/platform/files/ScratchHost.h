// What the scratch-file list asks of the host: to let a descriptor go and
// to take a scratch file's name away. Both are safe where the list is
// emptied at an abnormal end (a signal handler, a console's control
// handler).
#pragma once

#include "platform/files/ScratchFiles.h"

void CloseScratchDescriptor(int descriptor);
// 0, or the host's error of the removal.
HostError DeleteScratchName(const ScratchFile& scratch);
