#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

// The five report forms of Matroska files as the real kestro prints them, compared
// whole with the texts in tests/media/reports/ (the file's path stands as FILE, the
// closing result line is checked apart). The values in them were checked against the
// independent tools (see make-fixtures.sh for how each file was made):
//   mkvinfo -s FILE          block counts, byte totals, first and last timestamps
//                            (track size = sum of the frame sizes, duration = last - first)
//   mkvmerge -J FILE         codec IDs, languages, track names, pixel and display sizes,
//                            channels, sampling rates, attachment sizes, date_utc,
//                            writing and muxing application, duration
//   ffmpeg -bsf:v trace_headers   sample aspect ratio 64:45 of the in-band SPS
//   grep -a XviD FILE        the XviD user-data text "XviD0069"
//   mediainfo FILE           the x264 settings (Encoded_Library_Settings, " / " for each
//                            blank), also where mkvmerge put them behind SPS and PPS
// Setting KESTRO_WRITE_REPORTS=1 rewrites the expected texts from the current output.

namespace {

struct Form {
  const char* name;
  const char* option;
};

constexpr Form kForms[] = {{"detailed", nullptr}, {"kaldoc", "-x"}, {"short", "-s"}, {"list", "-l"}, {"creq", "-y"}};

struct Case {
  const char* fixture;
  Form form;
};

std::string ExpectedPath(const Case& c) {
  return std::string(KESTRO_TEST_SOURCE) + "/reports/" + c.fixture + "." + c.form.name;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size()) text.replace(pos, from.size(), to);
}

class MkvReport : public ::testing::TestWithParam<Case> {};

TEST_P(MkvReport, Whole) {
  const Case& c = GetParam();
  testsupport::TempDir dir;
  const std::string file = dir.str() + "/" + c.fixture;
  std::filesystem::copy_file(testsupport::FixturePath(c.fixture), file);
  testsupport::RunRequest request;
  request.args = {"-w"};
  if (c.form.option != nullptr) request.args.push_back(c.form.option);
  request.args.push_back(file);
  const testsupport::RunResult run = testsupport::RunKestro(request);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string result = testsupport::LastLine(run.out);
  EXPECT_EQ(result.rfind("OK 0.34.00 - 080318 OK (", 0), 0u) << result;
  std::string report = run.out.substr(0, run.out.size() - result.size() - 1);
  ReplaceAll(report, file, "FILE");
  if (std::getenv("KESTRO_WRITE_REPORTS") != nullptr) std::ofstream(ExpectedPath(c), std::ios::binary) << report;
  EXPECT_EQ(report, ReadWhole(ExpectedPath(c)));
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (const char* fixture : {"mkv-h264-vorbis-srt.mkv", "mkv-x264-sar.mkv", "mkv-xvid-mp3.mkv", "mkv-vfr-hybrid.mkv",
                              "mkv-all-tracks.mkv", "mkv-tail.mkv", "mkv-pipe.mkv", "mkv-truncated.mkv",
                              "mkv-unlaced.mkv", "webm-vp8-vorbis.webm"})
    for (const Form& form : kForms) cases.push_back({fixture, form});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MkvReport, ::testing::ValuesIn(AllCases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = std::string(info.param.fixture) + "_" + info.param.form.name;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
