/*
 * Unlinks a scratch name relative to its directory's descriptor, so no full path is built.
 */
#include "platform/files/ScratchHost.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void CloseScratchDescriptor(int descriptor) { close(descriptor); }

HostError DeleteScratchName(const ScratchFile& scratch) {
    return unlinkat(scratch.Directory->Descriptor, scratch.Name.Text, 0) == 0 ? 0 : errno;
}
