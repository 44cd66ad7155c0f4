#pragma once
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
// Submits one report; false when it did not get through.
bool UdpApiSendReport(const void* data, int length, int retries);
// Closes the client if it was started; does nothing otherwise.
void UdpApiShutdown();
