#pragma once

// GIFEXPORT_TEST_UNDER_ASAN is defined when the tests are built with
// AddressSanitizer, whose shadow memory and quarantine change what memory
// and time checks can expect.
#if defined(__SANITIZE_ADDRESS__)
#define GIFEXPORT_TEST_UNDER_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GIFEXPORT_TEST_UNDER_ASAN 1
#endif
#endif
