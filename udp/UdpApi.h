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

// Every sixteenth report of a run goes out in a new session; the run counts its creq
// and "ostfile" reports together, from 1.
inline constexpr int32_t kReportsPerSession = 16;
// Renews the session when the report numbered `reportCount` is due a new one; false
// only when that renewal failed.
inline bool UdpApiRenewSessionIfDue(int32_t reportCount, int retries) {
  return reportCount % kReportsPerSession != 0 || UdpApiRenewSession(retries);
}
// Submits one report; false when it did not get through.
bool UdpApiSendReport(const void* data, int length, int retries);
// Closes the client if it was started; does nothing otherwise.
void UdpApiShutdown();
