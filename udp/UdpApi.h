#pragma once
#include <cstdint>
#include <string>

// The process-wide client of the service's UDP interface.
// 1 on success, 0 on failure (the client has printed its reasons).
int UdpApiInit(const std::string& userName, const std::string& apiKey, const std::string& host,
               int localPort, int timeoutSeconds, bool waitForAnswer);
// Starts a new session; 1 on success, 0 on failure. A wrong proof is explained only
// with printReasons set.
int UdpApiStartSession(bool printReasons);
// Starts a new session, trying up to retries + 1 times.
bool UdpApiRenewSession(int retries);

// Every sixteenth report of a run goes out in a new session; the run numbers the creq
// and "ostfile" reports together, from 1. A number is used once the send of its report,
// or the renewal before it, is tried.
inline constexpr int32_t kReportsPerSession = 16;
// Renews the session when the next report, numbered reportCount + 1, is due a new one
// and none was made for it yet (`renewedFor` keeps the number of the last report one
// was made for: a report renewed for and then not tried keeps its number, and that
// renewal serves it). False only when the renewal failed: that number is then used
// (`reportCount` moves to it), so the next report goes out under the session kept from
// before, and the renewal is tried again at the next multiple of sixteen.
inline bool UdpApiRenewSessionIfDue(int32_t& reportCount, int32_t& renewedFor, int retries) {
  const int32_t next = reportCount + 1;
  if (next % kReportsPerSession != 0 || renewedFor == next) return true;
  if (!UdpApiRenewSession(retries)) {
    reportCount = next;
    return false;
  }
  renewedFor = next;
  return true;
}
// Submits one report; false when it did not get through.
bool UdpApiSendReport(const void* data, int length, int retries);
// Closes the client if it was started; does nothing otherwise.
void UdpApiShutdown();
