// Unit tests of qiro_sim's report: who made it stays out of it, the caps
// keep the newest part, the files' facts (SHA-256, link time), the zip's
// checksum, and the page with its pictures, each fed a small fixture.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pictures/report_pictures.h"
#include "report/file_facts.h"
#include "report/redaction.h"
#include "report/report_command.h"
#include "report/report_page.h"
#include "report/zip_writer.h"

namespace sim {
namespace {

size_t CountOf(const std::string& text, const std::string& what) {
  size_t count = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
    ++count;
  }
  return count;
}

TEST(Redaction, ReplacesTheHomeFolderAnyWayWrittenAndTheNameOnlyAsAWord) {
  const Identity ann{"ann", "C:\\Users\\ann"};
  const struct {
    const char* text;
    const char* redacted;
  } cases[] = {
      {"C:\\Users\\ann\\AppData\\Local\\x", "%USERPROFILE%\\AppData\\Local\\x"},
      {"c:/users/ANN/AppData", "%USERPROFILE%/AppData"},
      {"C:\\Users\\ann", "%USERPROFILE%"},
      {"registered by ann at 3", "registered by %USERNAME% at 3"},
      {"ann", "%USERNAME%"},
      {"D:\\Ann\\kit and Ann-Marie", "D:\\%USERNAME%\\kit and %USERNAME%-Marie"},
      // Inside another word the name stays.
      {"annual report for Joanna, C:\\annex\\annb", "annual report for Joanna, C:\\annex\\annb"},
      {"C:\\Users\\annual\\x", "C:\\Users\\annual\\x"},
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Redact(c.text, ann), c.redacted) << c.text;
  }
  // Letters outside ASCII belong to the word: "Jörg" is not in "Jörgen".
  const Identity jorg{"J\xc3\xb6rg", "/home/J\xc3\xb6rg/"};
  EXPECT_EQ(Redact("/home/J\xc3\xb6rg/x J\xc3\xb6rg J\xc3\xb6rgen", jorg),
            "%USERPROFILE%/x %USERNAME% J\xc3\xb6rgen");
  // Nothing known, nothing replaced; a home of "/" would eat every separator.
  EXPECT_EQ(Redact("/a/b", Identity{"", "/"}), "/a/b");
}

TEST(Caps, KeepTheNewestWholeLinesAndSayHowMuchWent) {
  std::string text;
  for (int line = 0; line < 1000; ++line) {
    text += "line " + std::to_string(line) + " of the log\n";
  }
  EXPECT_EQ(NewestPart(text, text.size()), text);
  const std::string part = NewestPart(text, 1024);
  EXPECT_LE(part.size(), 1024u);
  EXPECT_EQ(part.substr(part.size() - 20), "line 999 of the log\n");
  const size_t firstLineEnd = part.find('\n');
  const std::string kept = part.substr(firstLineEnd + 1);
  EXPECT_EQ(kept.compare(0, 5, "line "), 0) << "starts at a line's beginning";
  EXPECT_NE(part.find("[the first " + std::to_string(text.size() - kept.size()) + " bytes left out"),
            std::string::npos)
      << part.substr(0, firstLineEnd);

  // Gathered piece by piece, the same newest part and the same count.
  TailText tail(1024);
  for (int line = 0; line < 1000; ++line) {
    tail.Append("line " + std::to_string(line) + " of the log\n");
  }
  EXPECT_EQ(tail.Text(), part);
}

TEST(Caps, TraceKeepsItsHeaderAndTheNewestWholeRecords) {
  // Header: magic, version 1, frame size 4; records of 8 + 4 bytes.
  std::string trace("QIROTRCE\x01\0\0\0\x04\0\0\0", 16);
  for (char record = 0; record < 10; ++record) {
    trace += std::string(8, '\0') + std::string(4, static_cast<char>('a' + record));
  }
  EXPECT_EQ(NewestTraceRecords(trace, trace.size()), trace);
  const std::string kept = NewestTraceRecords(trace, 16 + 3 * 12 + 5);
  ASSERT_EQ(kept.size(), 16u + 3 * 12);
  EXPECT_EQ(kept.substr(0, 16), trace.substr(0, 16));
  EXPECT_EQ(kept.substr(16 + 8, 4), "hhhh");
  EXPECT_EQ(kept.substr(16 + 2 * 12 + 8, 4), "jjjj");
}

TEST(FileFacts, Sha256AndCrc32MatchTheirPublishedCheckValues) {
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  // 56 bytes: the length no longer fits the first block's end.
  EXPECT_EQ(Sha256Hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  EXPECT_EQ(Crc32("123456789"), 0xCBF43926u);
}

TEST(FileFacts, LinkTimeComesFromTheCoffHeader) {
  // MZ, e_lfanew 0x40, "PE\0\0", machine x64, 1 section, TimeDateStamp.
  const auto image = [](uint32_t stamp) {
    std::string bytes(0x40, '\0');
    bytes[0] = 'M';
    bytes[1] = 'Z';
    bytes[0x3c] = 0x40;
    bytes += std::string("PE\0\0\x64\x86\x01\0", 8);
    for (int shift = 0; shift < 32; shift += 8) {
      bytes.push_back(static_cast<char>((stamp >> shift) & 0xff));
    }
    return bytes;
  };
  EXPECT_EQ(LinkTimeText(image(1600000000)), "2020-09-13 12:26:40 UTC");
  EXPECT_EQ(LinkTimeText(image(951782400)), "2000-02-29 00:00:00 UTC");
  EXPECT_EQ(LinkTimeText(image(0)), "") << "a reproducible build's stamp says nothing";
  EXPECT_EQ(LinkTimeText("MZ not an image"), "");
  std::string cut = image(1600000000);
  cut[0x3c] = 0x7f;  // the PE header would lie past the end
  EXPECT_EQ(LinkTimeText(cut), "");
}

// A run of four seconds: tracked, lost at 1 s, not connected at 2 s, tracked
// again at 3 s; a stop of the kit's frames; a pulse on the right.
ReportInputs RunFixture() {
  ReportInputs inputs;
  inputs.checkPassed = true;
  inputs.ran = true;
  inputs.seconds = 4.0;
  for (int i = 0; i < 400; ++i) {
    const double t = i * 0.01;
    TrackSample sample;
    sample.seconds = t;
    sample.head[1] = 1.6f;
    for (int hand = 0; hand < 2; ++hand) {
      sample.valid[hand] = true;
      sample.hand[hand][0] = hand == 0 ? -0.2f : 0.2f;
      sample.hand[hand][1] = 1.0f + 0.1f * static_cast<float>(i % 50) / 50;
      sample.hand[hand][2] = -0.3f;
      ReportPose pose;
      pose.seconds = t;
      for (int axis = 0; axis < 3; ++axis) {
        pose.position[axis] = sample.hand[hand][axis];
      }
      pose.connected = t < 2.0 || t >= 3.0;
      pose.tracked = pose.valid = t < 1.0 || t >= 3.0;
      inputs.poses[hand].push_back(pose);
    }
    inputs.samples.push_back(sample);
    if (t < 1.0 || t >= 3.0) {
      inputs.frameTimes.push_back(t);
    }
  }
  inputs.delivery.medianInterval = 0.01;
  inputs.delivery.p99Interval = 0.01;
  inputs.delivery.longestGap = 2.0;
  inputs.delivery.rate = 50;
  inputs.delivery.stops.push_back(DeliveryStop{1.0, 2.0, false});
  inputs.pulses[1].push_back(3.5);
  return inputs;
}

TEST(ReportPictures, EachDrawsWhatTheRunSaw) {
  const ReportInputs inputs = RunFixture();
  for (const PathView view : {PathView::kAbove, PathView::kSide}) {
    // Tracked until 1 s and again from 3 s: two pieces per hand.
    const std::string svg = HandPathsSvg(inputs.poses, view);
    EXPECT_EQ(CountOf(svg, "<polyline class=\"hand left\""), 2u);
    EXPECT_EQ(CountOf(svg, "<polyline class=\"hand right\""), 2u);
  }
  // No pose: an empty view, no path.
  const std::vector<ReportPose> none[2];
  EXPECT_EQ(CountOf(HandPathsSvg(none, PathView::kAbove), "class=\"hand"), 0u);
  // Spread thin over a long run, not cut off at its start.
  const std::string thin = HandPathsSvg(inputs.poses, PathView::kAbove, 40);
  // 400 poses a hand, half of them tracked, 40 points at most: about 20,
  // in both pieces (so from the run's end too).
  size_t points = 0;
  size_t pieces = 0;
  for (size_t at = thin.find("class=\"hand left\""); at != std::string::npos;
       at = thin.find("class=\"hand left\"", at + 1)) {
    points += CountOf(thin.substr(at, thin.find("/>", at) - at), ",");
    ++pieces;
  }
  EXPECT_EQ(pieces, 2u);
  EXPECT_LE(points, 40u);
  EXPECT_GE(points, 15u);

  const std::string intervals = FrameIntervalsSvg(inputs.frameTimes, inputs.delivery);
  EXPECT_GE(CountOf(intervals, "class=\"bar\""), 1u);
  for (const char* mark : {"mark median", "mark p99", "mark longest"}) {
    EXPECT_EQ(CountOf(intervals, mark), 1u) << mark;
  }
  EXPECT_NE(intervals.find("longest 2000.0 ms (off the scale)"), std::string::npos);

  const std::string timeline = TimelineSvg(inputs);
  // Per hand: tracked, lost, not connected, tracked again.
  EXPECT_EQ(CountOf(timeline, "class=\"state tracked left\""), 2u);
  EXPECT_EQ(CountOf(timeline, "class=\"state lost left\""), 1u);
  EXPECT_EQ(CountOf(timeline, "class=\"state disconnected right\""), 1u);
  EXPECT_NE(timeline.find("right lost from 1.00 s to 2.00 s"), std::string::npos);
  EXPECT_EQ(CountOf(timeline, "class=\"stop\""), 1u);
  EXPECT_EQ(CountOf(timeline, "class=\"pulse right\""), 1u);
  EXPECT_EQ(CountOf(timeline, "class=\"pulse left\""), 0u);
}

TEST(ReportPage, VerdictFirstThenWarningsAndNothingFetched) {
  ReportInputs inputs = RunFixture();
  inputs.checkText = "ok    1 driver folder registered\nwarn  C:\\Q2 also holds the driver\n";
  inputs.checkWarnings = {"warn  C:\\Q2 also holds the driver"};
  inputs.registryLists = {{"external_drivers", {"C:\\Other", "C:\\QIRO\\qiro"}}};
  inputs.qiroFolders = {"C:\\QIRO\\qiro"};
  inputs.files.push_back(FileFacts{"driver", "C:\\QIRO\\qiro\\bin\\win64\\driver_qiro.dll", true,
                                   1234, "ab12", "1.0.0.0", "2026-12-17 23:14:44 UTC"});
  const std::string page = ReportPage(inputs, "report.html  this page\n");
  const size_t verdict = page.find("id=\"verdict\"");
  const size_t warnings = page.find("id=\"warnings\"");
  const size_t versions = page.find("<h2>Versions");
  ASSERT_NE(verdict, std::string::npos);
  EXPECT_LT(verdict, warnings);
  EXPECT_LT(warnings, versions);
  EXPECT_NE(page.find("QIRO works: the check passed, and 200 frames reached the host in 4.0 s"),
            std::string::npos);
  EXPECT_NE(page.find("also holds the driver</li>"), std::string::npos);
  EXPECT_NE(page.find("<div class=\"qiro\"><code>C:\\QIRO\\qiro</code>"), std::string::npos);
  EXPECT_NE(page.find("<div><code>C:\\Other</code>"), std::string::npos);
  EXPECT_NE(page.find("1.0.0.0"), std::string::npos);
  EXPECT_NE(page.find("@media print"), std::string::npos);
  for (const char* outside : {"<script", "src=", "href=", "@import", "url("}) {
    EXPECT_EQ(page.find(outside), std::string::npos) << outside;
  }
  for (const char* id : {"paths-above", "paths-side", "intervals", "timeline"}) {
    EXPECT_EQ(CountOf(page, std::string("<svg xmlns=\"http://www.w3.org/2000/svg\" id=\"") + id),
              1u)
        << id;
  }

  // A failed run: the verdict says what failed, not that it works.
  inputs.runStatus = 1;
  inputs.runError = "no tracking frames came from qiroRuntime.dll within 10 s";
  EXPECT_EQ(ReportVerdict(inputs),
            "QIRO does not work: no tracking frames came from qiroRuntime.dll within 10 s");
  inputs.checkPassed = false;
  EXPECT_EQ(ReportVerdict(inputs).compare(0, 27, "QIRO is not set up right: t"), 0);
}

TEST(ReportZip, EveryTextMemberIsRedacted) {
  ReportInputs inputs = RunFixture();
  inputs.checkText = "ok    path registry /home/ann/.local/reg found; annual check\n";
  inputs.driverLog = "QIRO driver for ann\n";
  inputs.callsLog = "Log /home/ann/x\n";
  const std::string zip = BuildReportZip(inputs, std::string(), Identity{"ann", "/home/ann"});
  // Stored members: their text stands in the archive as it is.
  EXPECT_EQ(zip.find("/home/ann"), std::string::npos);
  EXPECT_EQ(zip.find(" ann\n"), std::string::npos);
  EXPECT_NE(zip.find("%USERPROFILE%/.local/reg found; annual check"), std::string::npos);
  EXPECT_NE(zip.find("QIRO driver for %USERNAME%"), std::string::npos);
  EXPECT_NE(zip.find("Log %USERPROFILE%/x"), std::string::npos);
  for (const char* member : {"report.html", "check.txt", "driver-log.txt", "calls.txt"}) {
    EXPECT_NE(zip.find(member), std::string::npos) << member;
  }
  // The end record's member count: no trace, no member for it; with one,
  // a fifth.
  const auto members = [](const std::string& archive) {
    return archive.size() < 22 ? -1 : static_cast<int>(archive[archive.size() - 22 + 10]);
  };
  EXPECT_EQ(members(zip), 4);
  EXPECT_EQ(members(BuildReportZip(inputs, std::string(16, 'T'), Identity{})), 5);
}

}  // namespace
}  // namespace sim
