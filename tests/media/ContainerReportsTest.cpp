/*
 * Tests the report functions that take a container: they return -1 for a null container, choose a
 * report writer from the format number, cut the output to the buffer size and pass XML calls
 * through. The report writers and the container's XML methods are defined in this file. The
 * writers print "writer:type:trackcount" so the output shows which writer ran, and the XML methods
 * count their calls and record the parent they were given. The media library starts once per
 * suite, and each test opens and closes its own fixture container.
 */
#include <gtest/gtest.h>

#include <string>

#include "media/FileInfo.h"
#include "media/MediaContainer.h"
#include "media/MediaLibrary.h"
#include "media/ReportWriters.h"

// Stand-ins for the report writers: each writes its name and what the container's
// record holds, so a test sees which writer ran on which container.
namespace {
// For the AVI fixture with two tracks this gives, for example, "detailed:avi:2".
std::string Describe(MediaContainer& container, const char* writer) {
  pelm::FileInfo info;
  container.Fill(info);
  return std::string(writer) + ":" + container.typeText + ":" + std::to_string(info.tracks.size());
}
// The calls to either XML method, counted across tests, so a test can show that a call never
// reached the container.
int xmlCalls = 0;
TiXmlElement* lastParent = nullptr;
}  // namespace

void WriteDetailedReport(MediaContainer& c, std::ostream& s) { s << Describe(c, "detailed"); }
void WriteKaldocReport(MediaContainer& c, std::ostream& s) { s << Describe(c, "kaldoc"); }
void WriteShortReport(MediaContainer& c, std::ostream& s) { s << Describe(c, "short"); }
void WriteListReport(MediaContainer& c, std::ostream& s) { s << Describe(c, "list"); }
// Returns 10 for the plain XML method and 20 for the audio one, so a test can tell which method
// ran.
int MediaContainer::WriteXml(TiXmlElement* parent) {
  ++xmlCalls;
  lastParent = parent;
  return 10;
}
int MediaContainer::WriteAudioXml(TiXmlElement* parent) {
  ++xmlCalls;
  lastParent = parent;
  return 20;
}

namespace {

class ReportFacade : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { MediaLibraryStartup(); }
  void SetUp() override {
    // ASSERT_NE ends the test early if the fixture cannot be opened.
    container_ = OpenMediaContainer(std::string(KESTRO_TEST_DATA) + "/fixtures/avi-dx50-ac3.avi");
    ASSERT_NE(container_, nullptr);
  }
  void TearDown() override { CloseMediaContainer(container_); }
  MediaContainer* container_ = nullptr;
};

// A null container returns -1 before touching the buffer and calls no XML method.
TEST_F(ReportFacade, NullContainerGivesMinusOne) {
  char buffer[16] = "unchanged";
  EXPECT_EQ(WriteMediaReport(nullptr, buffer, sizeof buffer, 0), -1);
  EXPECT_STREQ(buffer, "unchanged");
  int before = xmlCalls;
  auto* parent = reinterpret_cast<TiXmlElement*>(buffer);  // never dereferenced
  EXPECT_EQ(WriteMediaXml(nullptr, parent), -1);
  EXPECT_EQ(WriteMediaAudioXml(nullptr, parent), -1);
  EXPECT_EQ(xmlCalls, before);
}

// Formats 0 to 3 choose the detailed, kaldoc, short and list writers in that order. The returned
// length is used to read the buffer, so the test does not rely on a terminating NUL.
TEST_F(ReportFacade, WriterChosenByFormat) {
  const char* expected[] = {"detailed:avi:2", "kaldoc:avi:2", "short:avi:2", "list:avi:2"};
  for (int format = 0; format < 4; ++format) {
    char buffer[64];
    int length = WriteMediaReport(container_, buffer, sizeof buffer, format);
    ASSERT_GE(length, 0);
    EXPECT_EQ(std::string(buffer, length), expected[format]);
  }
}

// Any format outside 0 to 3 returns -3 and leaves the buffer unchanged.
TEST_F(ReportFacade, OtherFormatsAreRejected) {
  char buffer[8] = "keep";
  for (int format : {-1, 4, 7}) {
    EXPECT_EQ(WriteMediaReport(container_, buffer, sizeof buffer, format), -3) << format;
    EXPECT_STREQ(buffer, "keep");
  }
}

// With n = 5 the call copies four characters and returns 4, and byte 4 keeps its 'x'. With n = 1
// or n = 0 it returns 0.
TEST_F(ReportFacade, LongReportsAreCutAndLeaveRoomForTheNul) {
  char buffer[8];
  std::fill(std::begin(buffer), std::end(buffer), 'x');
  EXPECT_EQ(WriteMediaReport(container_, buffer, 5, 0), 4);  // "deta" of "detailed:..."
  EXPECT_EQ(std::string(buffer, 5), "detax");               // nothing written past n
  EXPECT_EQ(WriteMediaReport(container_, buffer, 1, 0), 0);
  EXPECT_EQ(WriteMediaReport(container_, buffer, 0, 0), 0);  // no room at all
}

// The parent pointer reaches the container unchanged, null included, and the method's return value
// comes back as is.
TEST_F(ReportFacade, XmlFunctionsForwardTheirParent) {
  auto* parent = reinterpret_cast<TiXmlElement*>(&xmlCalls);  // never dereferenced
  EXPECT_EQ(WriteMediaXml(container_, parent), 10);
  EXPECT_EQ(lastParent, parent);
  EXPECT_EQ(WriteMediaAudioXml(container_, nullptr), 20);
  EXPECT_EQ(lastParent, nullptr);
}

}  // namespace
