// The extended attributes of a replaced file, POSIX ACLs among them.
#pragma once

// Copies every extended attribute of the file open on fromDescriptor that
// this process can read onto the file open on toDescriptor: user.*, the
// ACLs in system.*, security.*, and trusted.* where they are listed (to a
// privileged user). A file system without extended attributes has none to
// copy. 0, or the DOS code of the first one that could not be read or set.
int CopyExtendedAttributes(int fromDescriptor, int toDescriptor);
