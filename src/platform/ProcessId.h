// The program's own process id, for names that say whose a file is.
#pragma once

int OwnProcessId();

// How many descriptors the process may hold open at once (its soft limit).
int DescriptorLimit();
