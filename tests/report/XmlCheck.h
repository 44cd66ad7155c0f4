/*
 * Asks xmllint whether a string parses as well-formed XML, and turns its exit code and error
 * output into a gtest assertion result.
 */
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"

// xmllint's verdict on a document (installed with the test tools).
inline ::testing::AssertionResult IsWellFormedXml(const std::string& xml) {
  testsupport::RunRequest request;
  request.args = {"--noout", "-"};
  request.input = xml;
  request.timeoutMs = 20000;
  testsupport::RunResult result = testsupport::Run("/usr/bin/xmllint", request);
  // Any message on stderr fails the check, even with exit code zero.
  if (result.exitCode == 0 && result.err.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "xmllint: " << result.err << "\nin:\n" << xml;
}
