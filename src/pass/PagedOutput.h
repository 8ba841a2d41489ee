// A pass's text on its way out, which need not be as long as what was
// read (UTF-8 gives a cut character with the next chunk; --full changes
// lengths): in order, pieces left where they were converted and text
// built in a buffer of its own (--full's), written a whole number of
// pages at a time, so that every write but the last leaves the page cache
// on a page's edge; what is left under a page waits in a buffer of its
// own for the next write.
#pragma once

#include "platform/HostError.h"

#include <cstdint>

// Where up to most bytes of one chunk's text can be built next in the
// order, with room for its pieces; null when the text so far must be
// written first.
uint8_t* PagedRoom(int most);
// The count bytes built at PagedRoom's place next in the order.
void PagedBuilt(int count);
// The count bytes at bytes next in the order, left where they are until
// the next write.
void PagedAdd(uint8_t* bytes, int count);
// Writes the whole pages of the text so far (with all, all of it) to
// handle in one call and keeps the rest; written is the count. Error 0
// or the write's, the text then forgotten.
HostError PagedWrite(int handle, bool all, int& written);
// Forgets the text not written, as a failed pass leaves it.
void PagedClear();
