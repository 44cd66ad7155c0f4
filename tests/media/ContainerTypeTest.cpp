/*
 * These tests check container sniffing. SetUp makes a folder for each test and TearDown removes
 * it. Each test writes small files there and hands them to DetectContainerType,
 * SniffContainerType, PrepareMediaContainer or OpenMediaContainer. It then checks the returned
 * type text, the file size written through the pointer and anything printed to standard output.
 * Every file is made through Write or WriteHead, so each case reads exactly the bytes it lists.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "media/MediaContainer.h"

namespace {

namespace fs = std::filesystem;

class ContainerType : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder name joins the process id and the current test's name, so two runs of the suite,
    // or two tests in one run, never write into the same folder.
    folder_ = fs::temp_directory_path() /
              ("kestro-sniff-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  // remove_all deletes the folder together with every file the test wrote, and it also runs after
  // a failed assertion.
  void TearDown() override { fs::remove_all(folder_); }

  std::string Write(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::string path = (folder_ / name).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // An empty vector writes nothing and leaves a zero-byte file, which the "empty" cases rely on.
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    return path;
  }

  // 16 bytes (or `size`) that start with the given text and bytes, zero-padded.
  std::string WriteHead(const std::string& name, const std::string& head, size_t size = 16) {
    std::vector<unsigned char> bytes(head.begin(), head.end());
    // resize pads with zero bytes or cuts the head. With head "OggS" and size 15, the file holds 4
    // letters followed by 11 zeros.
    bytes.resize(size, 0);
    return Write(name, bytes);
  }

  fs::path folder_;
};

// This builds a string from raw byte values, so zero bytes inside the list are kept, where a
// string literal would end at the first one.
std::string Text(std::initializer_list<unsigned char> bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST_F(ContainerType, OrderedTestsOnTheFirst16Bytes) {
  // These four zero bytes fill the RIFF size field and the size in front of each box name.
  const std::string z4(4, '\0');
  struct Case {
    std::string head;
    const char* type;
  };
  // Each head is padded to 16 bytes, and "..." is the text for a head that matches no test.
  // Neighbouring cases pin down details: after "wide" and four zeros, only "mdat" gives mov. An
  // MPEG pack header gives mpg with 0x21 but not with 0x44. A single changed last GUID byte turns
  // wmv into "...".
  const Case cases[] = {
      {"RIFF" + z4 + "AVI ", "avi"},
      {"RIFF" + z4 + "AVIX", "avi"},
      {"RIFF" + z4 + "CDXA", "mpg"},
      {"RIFF" + z4 + "WAVE", "..."},
      {Text({0x1A, 0x45, 0xDF, 0xA3, 0xA3, 0x42, 0x82, 0x88}) + "matroska", "mkv"},
      {Text({0x1A, 0x45, 0xDF, 0xA3, 0x9F, 0x42, 0x86, 0x81}), "mkv"},  // other first element
      {Text({0x1A, 0x45, 0xDF, 0xA3}) + "webm", "mkv"},                 // any EBML file
      {"OggS", "ogm"},
      {z4 + "moov", "mov"},
      {z4 + "mdat", "mov"},
      {z4 + "free", "mov"},
      {z4 + "wide" + z4 + "mdat", "mov"},
      {z4 + "wide" + z4 + "free", "..."},
      {z4 + "ftyp" + "isom", "mp4"},
      {Text({0x00, 0x00, 0x01, 0xBA, 0x21, 0x00}), "mpg"},
      {Text({0x00, 0x00, 0x01, 0xBA, 0x44, 0x00}), "..."},  // MPEG-2 pack header
      {".RMF", "rm"},
      {Text({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62,
             0xCE, 0x6C}),
       "wmv"},
      {Text({0x30, 0x26, 0xB2, 0x75, 0x8E, 0x66, 0xCF, 0x11, 0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62,
             0xCE, 0x6D}),
       "..."},
      {"RIFF" + z4 + "matroska", "mkv"},  // the DocType test comes before RIFF forms other than AVI
      {"plain text here!", "..."},
  };
  // n names the files f0, f1 and so on, one per case. It is raised before the message is printed,
  // so "case n" counts from 1.
  int n = 0;
  for (const Case& c : cases) {
    std::string name = "f";
    name += std::to_string(n++);
    std::string path = WriteHead(name, c.head);
    // Starting at -1 shows that the call stored the size, which is 16 from WriteHead's default.
    int64_t size = -1;
    const char* type = DetectContainerType(path, &size);
    // A null result ends the test, and the expected type is printed with it.
    ASSERT_NE(type, nullptr) << c.type;
    EXPECT_STREQ(type, c.type) << "case " << n;
    EXPECT_EQ(size, 16);
  }
}

TEST_F(ContainerType, TypeTextsAreTheStaticOnes) {
  std::string path = WriteHead("a.avi", std::string("RIFF\0\0\0\0AVI ", 12));
  int64_t size = 0;
  // The returned pointer must equal kTypeAvi itself, not merely point to the same text.
  EXPECT_EQ(DetectContainerType(path, &size), kTypeAvi);
}

TEST_F(ContainerType, ShortMissingAndOdd) {
  // A 15-byte file is one byte short of the 16 that are tested, so the call prints "failed to
  // read" and returns null.
  std::string shortFile = WriteHead("short", "OggS", 15);
  int64_t size = -1;
  testing::internal::CaptureStdout();
  EXPECT_EQ(DetectContainerType(shortFile, &size), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to read\n");
  EXPECT_EQ(size, 15);  // stored before the read

  std::string longer = WriteHead("long", "OggS", 100000);
  EXPECT_STREQ(DetectContainerType(longer, &size), "ogm");
  EXPECT_EQ(size, 100000);

  // -7 shows that neither a missing path nor a folder writes the size, and neither prints a
  // message.
  size = -7;
  testing::internal::CaptureStdout();
  EXPECT_EQ(DetectContainerType((folder_ / "missing").string(), &size), nullptr);
  EXPECT_EQ(DetectContainerType(folder_.string(), &size), nullptr);  // a folder is no media
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // no message
  EXPECT_EQ(size, -7);
}

// The silent sniff and the background start say nothing, whatever the file, and an
// open after a start gives what an open alone gives.
TEST_F(ContainerType, SniffAndPrepareAreSilent) {
  int64_t size = -1;
  const std::string shortFile = WriteHead("short", "OggS", 15);
  const std::string mp3 = testsupport::FixturePath("mp3-id3v2.mp3");
  testing::internal::CaptureStdout();
  // SniffContainerType returns null for the short file and the missing path without printing the
  // line DetectContainerType prints.
  EXPECT_EQ(SniffContainerType(shortFile, &size), nullptr);
  EXPECT_EQ(SniffContainerType((folder_ / "missing").string(), &size), nullptr);
  EXPECT_STREQ(SniffContainerType(WriteHead("o", "OggS", 100), &size), "ogm");
  EXPECT_EQ(size, 100);
  // PrepareMediaContainer is called on short, empty, missing and real files alike, and none of
  // them may print anything.
  for (const std::string& path : {shortFile, Write("empty", {}), (folder_ / "missing").string(), mp3})
    PrepareMediaContainer(path);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  // The mp3 was already prepared above, and opening it still gives the type text "...".
  MediaContainer* container = OpenMediaContainer(mp3);
  ASSERT_NE(container, nullptr);
  EXPECT_STREQ(container->typeText, "...");
  CloseMediaContainer(container);
}

TEST_F(ContainerType, OpenRefusesEmptyShortAndUnknownFiles) {
  std::string empty = Write("empty", {});
  testing::internal::CaptureStdout();
  EXPECT_EQ(OpenMediaContainer(empty), nullptr);
  EXPECT_EQ(OpenMediaContainer((folder_ / "missing").string()), nullptr);
  // Only the empty file prints a line; the missing path prints nothing.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "failed to read\n");  // the empty file
  // 16 zero bytes are sniffed as "..." but no media library format.
  EXPECT_EQ(OpenMediaContainer(WriteHead("zeros", "")), nullptr);
}

TEST(Facade, NullContainer) {
  // A null container makes StepMediaContainer return -1.0f.
  EXPECT_EQ(StepMediaContainer(nullptr), -1.0f);
  CloseMediaContainer(nullptr);  // does nothing
}

}  // namespace
