#include "HostBitmap.hpp"

// The host of this test program reports every conversion of a bitmap as done
// and leaves the bitmap as it was, so frames reach the writer in formats the
// real host never hands over. This definition takes the place of the host
// library's for the code linked into the program.
bool host::HostBitmap::convert(BitmapConversion) {
    return !isEmpty();
}
