// The program's own process id, for names that say whose a file is.
#pragma once

int OwnProcessId();
