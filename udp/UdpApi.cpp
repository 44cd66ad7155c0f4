/*
 * Forwards every call to one client made for the whole process, with the settings path chosen from
 * the environment.
 */
#include "udp/UdpApi.h"

#include "udp/UdpApiClient.h"
#include "udp/UdpSettings.h"

namespace {

// The one client of the process; the free functions below are its only users.
UdpApiClient& Client() {
  // Made on first use; its destructor shuts the client down at exit.
  static UdpApiClient client;
  return client;
}

}  // namespace

int UdpApiInit(const std::string& userName, const std::string& apiKey, const std::string& host,
               int localPort, int timeoutSeconds, bool waitForAnswer) {
  // Widened before multiplying, so 20 seconds becomes 20000 milliseconds without int overflow.
  return Client().Init(userName, apiKey, host, localPort, static_cast<int64_t>(timeoutSeconds) * 1000,
                       waitForAnswer, UdpSettingsPath());
}

int UdpApiStartSession(bool printReasons) { return Client().StartSession(printReasons); }
bool UdpApiRenewSession(int retries) { return Client().RenewSession(retries); }
bool UdpApiSendReport(const void* data, int length, int retries) {
  return Client().SendReport(data, length, retries);
}
void UdpApiShutdown() { Client().Shutdown(); }
