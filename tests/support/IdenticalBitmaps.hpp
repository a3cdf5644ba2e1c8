#pragma once

#include "HostBitmap.hpp"

// Whether two bitmaps are the same in every byte of every row and in
// everything that says how to read them (size, format, palette and the
// hints for a later colour reduction); two empty bitmaps are the same.
bool identicalBitmaps(const host::HostBitmap& one, const host::HostBitmap& other);
