#pragma once

// The current file's hash texts: NUL-terminated, lower case, empty when not computed.
struct HashResults {
  char ed2k[33];
  char ed2k_alt[33];
  char crc[9];
  char sha1[41];
  char md5[33];
  char tth[40];
  char aich[33];
};
