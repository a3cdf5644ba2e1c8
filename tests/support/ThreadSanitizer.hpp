#pragma once

// GIFEXPORT_TEST_UNDER_TSAN is defined when the tests are built with
// ThreadSanitizer, which instruments every memory access and writes a file
// of its own when a program starts: that changes what time and file-size
// checks can expect.
#if defined(__SANITIZE_THREAD__)
#define GIFEXPORT_TEST_UNDER_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define GIFEXPORT_TEST_UNDER_TSAN 1
#endif
#endif
