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

// Every sixteenth report of a run goes out in a new session; the run counts the creq
// and "ostfile" reports it sends, together, from 1.
inline constexpr int32_t kReportsPerSession = 16;
// Renews the session when the report about to be sent, numbered `nextReport`, is due
// a new one and none was made for it yet (`renewedFor` keeps the number of the last
// report one was made for: a report renewed for and then not sent keeps its number).
// False only when that renewal failed.
inline bool UdpApiRenewSessionIfDue(int32_t nextReport, int32_t& renewedFor, int retries) {
  if (nextReport % kReportsPerSession != 0 || renewedFor == nextReport) return true;
  if (!UdpApiRenewSession(retries)) return false;
  renewedFor = nextReport;
  return true;
}
// Submits one report; false when it did not get through.
bool UdpApiSendReport(const void* data, int length, int retries);
// Closes the client if it was started; does nothing otherwise.
void UdpApiShutdown();
