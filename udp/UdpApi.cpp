#include "udp/UdpApi.h"

#include "platform/Console.h"

// The UDP client is not built yet: autocreq refuses to start, so the run ends
// with "FAIL" instead of pretending that reports were sent.

int UdpApiInit(const std::string&, const std::string&, const std::string&, int, int, bool) {
  ConsoleWrite("ERROR: this build of kestro has no UDP client yet\n");
  return 0;
}

bool UdpApiRenewSession(int) { return false; }
bool UdpApiSendReport(const void*, int, int) { return false; }
void UdpApiShutdown() {}
