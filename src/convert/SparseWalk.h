// The pass over a source with holes (a disk image, a database file).
#pragma once

// Converts Run.InHandle into the file Run.OutHandle, giving the output the
// source's holes: each hole is skipped on both sides, never read, never
// written, and the length is set at the end. The bytes come out as the
// chunk loop writes them.
void SparseWalk();
