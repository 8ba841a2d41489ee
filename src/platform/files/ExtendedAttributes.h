// The extended attributes of a replaced file, POSIX ACLs among them.
#pragma once

#include "platform/HostError.h"

// Copies every extended attribute of the file open on fromDescriptor onto
// the file open on toDescriptor: user.*, the ACLs in system.*, security.*,
// and trusted.* where they are listed (to a privileged user). An access ACL
// that the old file lacks is taken from the new one (it came from the
// directory's default ACL), so the new file lets in no one the old one
// kept out. A file system without extended attributes has none to copy.
// 0, or the host's error of the first attribute that could not be read
// (one listed but refused to this process too), set or taken away.
HostError CopyExtendedAttributes(int fromDescriptor, int toDescriptor);
