// The pass over a source with holes (a disk image, a database file).
#pragma once

struct Pass;

// Converts the pass's input into its output file, giving the output the
// source's holes: each hole is skipped on both sides, never read, never
// written, and the length is set at the end. The bytes come out as the
// chunk loop writes them. False when the pass failed.
bool SparseWalk(Pass& pass);
