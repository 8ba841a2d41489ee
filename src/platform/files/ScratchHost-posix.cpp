/*
 * Makes one system call each, unlinking relative to the directory's open descriptor.
 */
#include "platform/files/ScratchHost.h"

#include <fcntl.h>
#include <unistd.h>

void CloseScratchDescriptor(int descriptor) { close(descriptor); }

void DeleteScratchName(const ScratchFile& scratch) { unlinkat(scratch.Directory->Descriptor, scratch.Name.Text, 0); }
