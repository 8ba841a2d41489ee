// The program's own process id, for names that say whose a file is.
#pragma once

#include <cstdint>

int OwnProcessId();
// The user the program acts as (its effective one), asked once: a run
// never changes it. Windows has no such number: 0 there.
uint32_t OwnUserId();

// How many descriptors the process may hold open at once (its soft limit).
int DescriptorLimit();
// Raises the soft limit toward wanted, never past the hard limit nor down,
// and gives the soft limit then in force. The program waits on no
// descriptor with select() and starts no other program, so a higher limit
// changes nothing but how many it may hold.
int RaiseDescriptorLimit(int wanted);
