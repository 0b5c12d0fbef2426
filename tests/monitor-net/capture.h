// Captures what a piece of code prints on standard output.
#ifndef VX_TEST_CAPTURE_H
#define VX_TEST_CAPTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

inline std::string captureStdout(const std::function<void()>& f) {
  fflush(stdout);
  testing::internal::CaptureStdout();
  f();
  fflush(stdout);
  return testing::internal::GetCapturedStdout();
}

#endif
